#!/usr/bin/env bash
# Installs every Debian 12 package the project needs. Idempotent: when everything is present it
# runs no apt-get at all; otherwise one `apt-get update` and one install of what is missing.
set -euo pipefail

packages=(
  # build and test tools
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # protocol library
  nlohmann-json3-dev libssl-dev openssl libicu-dev libasio-dev
  # media: decoding, encoding, colour planes
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libx264-dev libx265-dev libyuv-dev ffmpeg
  # Qt 6.4 for the app, its views and its sound
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-shadertools-dev qt6-multimedia-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-dialogs
  # QML modules that Qt's own QML files import: the file and folder pickers (the dialogs' own
  # implementation) and the Basic style's selection rectangle
  qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-shapes
  # faces of the UI kit: a 12-pixel face and a body face, both with Traditional Chinese
  xfonts-wqy fonts-unifont fonts-noto-cjk
  # platform services: keyring, discovery, app lock
  libsecret-1-dev gnome-keyring dbus dbus-x11 libavahi-client-dev avahi-daemon libpam0g-dev
  # default opener of shortcut files and links
  xdg-utils shared-mime-info
  # the package: its desktop entry and metainfo checked, the .deb's library dependencies found
  desktop-file-utils appstream dpkg-dev file
  # test environment: virtual display and keys typed into a program's window, sound server,
  # network namespaces
  xvfb xauth xdotool pulseaudio pulseaudio-utils iproute2
  # display tests: another X client taking the keyboard focus from the app's window
  libxcb1-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
