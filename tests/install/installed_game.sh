#!/usr/bin/env bash
# Installs the built game into a temporary DESTDIR with the prefix /usr, moves
# the installed prefix somewhere else as a whole, and plays the installed game
# headless from an unrelated working directory. It must find its content
# beside itself (both roots under the moved prefix, nothing missing), say its
# version first, write nothing under the prefix, and still let --content-dir
# choose the content.
#
#   installed_game.sh BUILD_DIR VERSION
set -euo pipefail

build="$1"
version="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "installed_game: $*" >&2
    exit 1
}

DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >"$tmp/install.log" || {
    cat "$tmp/install.log" >&2
    fail "cmake --install failed"
}

stage="$tmp/stage/usr"
for f in bin/kovalux bin/kvx_levels \
    share/applications/kovalux.desktop share/metainfo/io.github.kovalux.Kovalux.metainfo.xml \
    share/icons/hicolor/scalable/apps/kovalux.svg \
    share/kovalux/content/Levels/Level_1.level share/kovalux/content/Scenes \
    share/kovalux/generated/Sprites/Atlas.png share/kovalux/generated/Sound/sounds.json \
    share/kovalux/generated/UI/Logo/Logo_combined.png \
    share/doc/kovalux/README.md share/doc/kovalux/docs/install.md; do
    [ -e "$stage/$f" ] || fail "the install has no $f"
done
[ ! -e "$stage/share/kovalux/content/audio" ] || fail "the synthesiser's sources were installed"

# Each hicolor size holds a square PNG of that size: the width and height in its IHDR.
for size in 16 22 24 32 48 64 128 256 512; do
    png="$stage/share/icons/hicolor/${size}x${size}/apps/kovalux.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done

# What AppStream sees of the installed tree: the metadata, its desktop entry and icon.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$tmp/stage" >"$tmp/appstream.log" 2>&1 || {
        cat "$tmp/appstream.log" >&2
        fail "appstreamcli validate-tree rejects the installed tree"
    }
fi

prefix="$tmp/moved/games"
mkdir -p "$tmp/moved"
mv "$stage" "$prefix"
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }
snapshot >"$tmp/before"

mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
export HOME="$tmp/home"
unset XDG_DATA_HOME

described="$("$prefix/bin/kovalux" --version)"
case "$described" in
"kovalux $version (commit "*")") ;;
*) fail "--version says '$described'" ;;
esac

status=0
"$prefix/bin/kovalux" --headless --level LEVEL1 --autoplay --frames 120 --size 320x180 \
    --data-dir "$tmp/data" --cloud-dir "$tmp/cloud" 2>"$tmp/run.log" || status=$?
[ "$status" -eq 0 ] || {
    cat "$tmp/run.log" >&2
    fail "the installed game exited with $status"
}
[ "$(head -n 1 "$tmp/run.log")" = "info: $described" ] || fail "the log's first line is '$(head -n 1 "$tmp/run.log")'"
[ "$(head -n 1 "$tmp/data/kovalux.log")" = "info: $described" ] || fail "the log file's first line is '$(head -n 1 "$tmp/data/kovalux.log")'"
grep -qxF "info: content from $prefix/share/kovalux/content and $prefix/share/kovalux/generated" "$tmp/run.log" || {
    cat "$tmp/run.log" >&2
    fail "the installed game did not read its content from beside itself"
}
if grep -E '^(warning|error): ' "$tmp/run.log" >&2; then
    fail "the installed game warned or failed (above): its content is not whole"
fi
grep -q "headless run: 120 frames" "$tmp/run.log" || fail "the run did not last its 120 frames"

# --content-dir still comes first; the generated content stays beside the game.
cp -r "$prefix/share/kovalux/content" "$tmp/mine"
"$prefix/bin/kovalux" --headless --frames 2 --no-render --content-dir "$tmp/mine" \
    --data-dir "$tmp/data" --cloud-dir "$tmp/cloud" 2>"$tmp/mine.log" || fail "the game refused --content-dir"
grep -qxF "info: content from $tmp/mine and $prefix/share/kovalux/generated" "$tmp/mine.log" || {
    cat "$tmp/mine.log" >&2
    fail "--content-dir was not the first content root"
}

# The level author's checker works on the installed levels.
"$prefix/bin/kvx_levels" check "$prefix"/share/kovalux/content/Levels/*.level >"$tmp/levels.log" 2>&1 || {
    cat "$tmp/levels.log" >&2
    fail "kvx_levels rejects the installed levels"
}

snapshot >"$tmp/after"
if ! diff "$tmp/before" "$tmp/after" >&2; then
    fail "the game wrote under its prefix (above)"
fi
echo "installed_game: the game installed under $prefix ran and found its content"
