# The Debian package of the app (cpack --config BUILD/CPackConfig.cmake): the component "app" only,
# laid out under /usr. The libraries it links come from dpkg-shlibdeps; what it loads at run time
# (Qt's QML modules, the kit's fonts, the desktop's opener tools) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnor-tovi-remote)
set(CPACK_PACKAGE_VENDOR Velnor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "See and control your Mac from this computer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velnor Tovi Remote shows the screen of a Mac live on this computer and sends\n"
  "mouse, keyboard, touch, pen and trackpad input back to it. The Mac runs the\n"
  "Velnor Tovi host program; this app finds it, pairs with it once and connects\n"
  "over pinned, encrypted connections.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL app)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TOVI_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velnor <$CACHE{TOVI_LINK_SUPPORT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://$CACHE{TOVI_LINK_SITE}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtqml-workerscript qml6-module-qt-labs-folderlistmodel
  fonts-dejavu-core xfonts-wqy fonts-unifont fonts-noto-cjk xdg-utils)
# The desktop keyring, finding Macs, Wayland sessions; the file type and the menu are registered
# by the triggers of shared-mime-info and desktop-file-utils.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
  gnome-keyring avahi-daemon qt6-wayland shared-mime-info desktop-file-utils)
include(CPack)
