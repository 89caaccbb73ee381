# tovi_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [LOCKS ...] [EXECUTOR command ...])
# One GoogleTest executable; its cases are discovered into CTest. A label names a service the
# test needs (display, audio, keyring, netns); scripts/test.sh starts a service only when some
# built test carries its label. EXECUTOR runs the program (to list and to run each case) under a
# command that sets up its surroundings, e.g. a private session bus; a `display` test runs on an
# X server of its own (scripts/env/own-display.sh). Tests with the same LOCKS
# name (a device they share) never run at the same time.
#
# In a sanitizer build (TOVI_SANITIZE) a test of the parts without views (no Qt Quick, QML,
# multimedia, screen, video, feature or window library) that needs no service (label `unit` or
# `hostile`) also gets the label `sanitized` and joins the target `tovi-sanitized`, the set
# scripts/test.sh builds and runs there.
include(GoogleTest)
set(TOVI_VIEW_LIBRARIES "^(ToviScreens|ToviVideo|ToviFeatures|ToviInputSurfaces|ToviInterface|ToviMedia|ToviMirror|ToviApp|ToviAppWindow|Qt6::(Quick|Qml|Multimedia|GuiPrivate))(plugin)?$")
function(tovi_sanitized_test name)
  if(TOVI_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY TOVI_SANITIZED_TESTS ${name})
  endif()
endfunction()
function(tovi_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;LOCKS;EXECUTOR" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ToviTestSupport GTest::gtest GTest::gtest_main tovi_warnings)
  target_compile_definitions(${T_NAME} PRIVATE
    TOVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TOVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT TOVI_SANITIZE)
    # Each test program would carry the debug information of everything it links (some 250 MB a
    # program, 18 GB for the suite); the libraries and the programs they test keep theirs.
    target_link_options(${T_NAME} PRIVATE LINKER:--strip-debug)
  endif()
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  if(TOVI_SANITIZE AND NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/tests/scripts")
    set(viewless TRUE)
    foreach(lib IN LISTS T_LIBS)
      if(lib MATCHES "${TOVI_VIEW_LIBRARIES}")
        set(viewless FALSE)
      endif()
    endforeach()
    foreach(label IN LISTS labels)
      if(NOT label MATCHES "^(unit|hostile)$")
        set(viewless FALSE)
      endif()
    endforeach()
    if(viewless)
      list(APPEND labels sanitized)
      tovi_sanitized_test(${T_NAME})
    endif()
  endif()
  set(executor ${T_EXECUTOR})
  if("display" IN_LIST labels)
    # Each program on an X server of its own: windows of tests running beside it cannot take its focus.
    set(executor bash ${PROJECT_SOURCE_DIR}/scripts/env/own-display.sh ${executor})
    # A QML warning or error fails the test that printed it.
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/testing/QmlWarningsFail.cpp)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Core)
  endif()
  if(executor)
    set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${executor})
  endif()
  if(T_LOCKS)
    # Tests that share a device (the sound server's null sink) run one at a time.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" RESOURCE_LOCK "${T_LOCKS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
  endif()
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    # The discovery passes a property's value on split at each ";", so a second label would be lost:
    # a script run after it gives the discovered cases the whole list.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${label_script} "foreach(test IN LISTS ${T_NAME}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endif()
endfunction()

# Adds every immediate subfolder of the calling folder that has a CMakeLists.txt.
function(tovi_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
