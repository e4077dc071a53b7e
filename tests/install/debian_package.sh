#!/usr/bin/env bash
# Makes the Debian package with CPack into a temporary folder and checks it:
# its control fields (the version, section games, dependencies that
# dpkg-shlibdeps computed from the binaries beside those listed by hand), the
# files it holds, and that the packaged game, unpacked into a folder of its
# own, runs headless and reads its content from there. Exit 77 (ctest:
# skipped) where dpkg-deb or dpkg-shlibdeps is missing.
#
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail

build="$1"
version="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "debian_package: $tool is not installed; skipped"
        exit 77
    fi
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "debian_package: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log" >&2
    fail "cpack -G DEB failed"
}
debs=("$tmp"/out/kovalux_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single kovalux_*.deb"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kovalux ] || fail "the package is named '$(field Package)'"
case "$(field Version)" in "$version"-*) ;; *) fail "the package's version is '$(field Version)'" ;; esac
[ "$(field Section)" = games ] || fail "the package's section is '$(field Section)'"
depends="$(field Depends)"
for dep in libsdl2-2.0-0 libsqlite3-0 libsndfile1 libfreetype6 libharfbuzz0b libepoxy0 libc6 \
    fonts-dejavu-core libegl1 libgl1 libegl-mesa0 libgl1-mesa-dri; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for f in ./usr/bin/kovalux ./usr/bin/kvx_levels ./usr/share/applications/kovalux.desktop \
    ./usr/share/metainfo/io.github.kovalux.Kovalux.metainfo.xml ./usr/share/icons/hicolor/512x512/apps/kovalux.png \
    ./usr/share/kovalux/content/Levels/Level_1.level ./usr/share/kovalux/generated/Sprites/Atlas.png; do
    grep -qxF "$f" "$tmp/files" || fail "the package has no $f"
done

dpkg-deb -x "$deb" "$tmp/root"
mkdir "$tmp/cwd"
cd "$tmp/cwd"
status=0
HOME="$tmp/home" "$tmp/root/usr/bin/kovalux" --headless --frames 30 --size 320x180 \
    --data-dir "$tmp/data" --cloud-dir "$tmp/cloud" 2>"$tmp/run.log" || status=$?
[ "$status" -eq 0 ] || {
    cat "$tmp/run.log" >&2
    fail "the packaged game exited with $status"
}
grep -qxF "info: content from $tmp/root/usr/share/kovalux/content and $tmp/root/usr/share/kovalux/generated" "$tmp/run.log" || {
    cat "$tmp/run.log" >&2
    fail "the packaged game did not read its content from beside itself"
}
if grep -E '^(warning|error): ' "$tmp/run.log" >&2; then fail "the packaged game warned or failed (above)"; fi
echo "debian_package: $(basename "$deb") depends on $depends"
