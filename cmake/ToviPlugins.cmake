# The app's plug-in folder: where the key-store plug-in is built and installed, and where the app's
# loader looks for it (beside the program in the build tree, under the prefix once installed).
set(TOVI_PLUGIN_INSTALL_DIR "lib/velnor-tovi-remote/plugins" CACHE STRING
    "Where the app's plug-ins are installed, relative to the install prefix")
set(TOVI_PLUGIN_BUILD_DIR ${CMAKE_BINARY_DIR}/plugins)
