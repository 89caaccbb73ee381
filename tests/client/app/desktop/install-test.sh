#!/usr/bin/env bash
# The installed app as a package lays it out: `cmake --install` into a staging root under an odd
# prefix, then the layout file by file, the icons' sizes, both validators, the MIME and desktop
# databases built from what was installed, the key-store plug-in found from the installed
# program's place, the reference host only on request, and the .deb made from the same tree.
#   install-test.sh BUILD_DIR VERSION KEY_PROGRAM KEYRING_SESSION
set -uo pipefail
build=$1 version=$2 key_program=$3 keyring_session=$4
id=app.velnor.tovi.remote
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Outside the build tree: a program inside it would take the build tree's plug-in folder.
scratch=$(mktemp -d /tmp/tovi-install.XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
prefix="/opt/Velnor Tovi"
root="$scratch/stage$prefix"

echo "== cmake --install (default components) into $root"
DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; exit 1; }

expected=(
  bin/velnor-tovi-remote
  lib/velnor-tovi-remote/plugins/ToviRemoteKeys.so
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/mime/packages/$id.xml
  share/icons/hicolor/scalable/apps/$id.svg
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the installed files are not the expected ones (< expected, > installed)"
[[ -x "$root/bin/velnor-tovi-remote" ]] || fail "the program is not executable"

for size in "${sizes[@]}"; do
  file "$root/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not a $size-pixel PNG"
done
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$root/share/icons/hicolor/scalable/apps/$id.svg" ||
  fail "the scalable icon is no SVG"

echo "== desktop-file-validate"
entry="$root/share/applications/$id.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry"
[[ -z "$report" ]] || { echo "$report" >&2; fail "desktop-file-validate had remarks"; }
grep -qx 'Categories=Network;RemoteAccess;' "$entry" || fail "the entry's categories"
grep -qx 'MimeType=x-scheme-handler/velnortovi;application/x-velnortovi;' "$entry" || fail "the entry's types"
grep -qx "Icon=$id" "$entry" || fail "the entry's icon"
grep -qx 'Exec=velnor-tovi-remote %U' "$entry" || fail "the entry's program"

echo "== appstreamcli validate"
metainfo="$root/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate refused the metainfo"
# The tree as a whole: the launchable entry and the icon the metainfo's id leads to.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree refused the installed tree"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo's launchable"

echo "== the databases a package's triggers build"
cp -r "$root/share" "$scratch/share"
update-mime-database "$scratch/share/mime" || fail "update-mime-database"
grep -qx 'application/x-velnortovi:\*.velnortovi' "$scratch/share/mime/globs" || fail "the MIME database has no shortcut type"
update-desktop-database "$scratch/share/applications" >/dev/null || fail "update-desktop-database"
for type in x-scheme-handler/velnortovi application/x-velnortovi; do
  grep -qx "$type=$id.desktop;" "$scratch/share/applications/mimeinfo.cache" || fail "the desktop database does not open $type with the app"
done

echo "== the key-store plug-in, as the installed program finds it"
# A program in the installed bin/ reaches the plug-in through the loader; with no session bus the
# plug-in itself answers (-36), where a missing plug-in would be -25291.
cp "$key_program" "$root/bin/tovi-key-program"
answer=$(bash "$keyring_session" nobus "$root/bin/tovi-key-program" 0 probe)
[[ "$answer" == "-36" ]] || fail "the installed program's plug-in answered '$answer', not -36"
rm -f "$root/bin/tovi-key-program"

echo "== the reference host installs only when asked"
DESTDIR="$scratch/host" cmake --install "$build" --prefix /usr --component testhost >/dev/null || fail "install of the testhost component"
diff <(echo usr/bin/tovi-testhost) <(cd "$scratch/host" && find . -type f | sed 's|^\./||') || fail "the testhost component"

echo "== the .deb"
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack"
else
  deb=$(ls "$scratch"/deb/*.deb)
  [[ $(basename "$deb") == velnor-tovi-remote_"$version"-*_amd64.deb ]] || fail "the package's file name: $deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # From the libraries it links (shlibdeps), and what it loads at run time.
  for package in libc6 libqt6quick6 libqt6multimedia6 libavcodec59 libssl3 libsecret-1-0 libavahi-client3 libpam0g \
    qml6-module-qtquick-controls fonts-noto-cjk xdg-utils; do
    [[ ",$depends," =~ [,\ ]$package[\ ,] ]] || fail "Depends lacks $package"
  done
  diff <(printf '/usr/%s\n' "${expected[@]}" | sort) \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort) ||
    fail "the package's files are not the installed ones"
  dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
  mkdir -p "$scratch/unpacked" && dpkg-deb -x "$deb" "$scratch/unpacked"
  file "$scratch/unpacked/usr/bin/velnor-tovi-remote" | grep -q ", stripped" || fail "the program is not stripped"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed layout, validators and package: all good"
