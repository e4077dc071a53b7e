#!/usr/bin/env bash
# Proves a Debian package of the game on a clean Debian: bootstraps a minimal
# root (debootstrap --variant=minbase: no compiler, no cmake, no -dev
# packages), installs the package there with apt, which fetches its
# dependencies from the mirror, and runs the installed game headless inside
# the root as an ordinary user, from another working directory.
#
#   scripts/check-deb.sh PACKAGE.deb ROOT [SUITE [MIRROR]]
#
# ROOT is a folder of your own outside the repository; it is bootstrapped when
# it holds no Debian yet and reused (with the game purged first) when it does.
# SUITE defaults to this machine's Debian release, MIRROR to deb.debian.org.
# Needs root and debootstrap (apt-get install debootstrap). Not part of the
# test suite: it downloads a Debian base system.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: scripts/check-deb.sh PACKAGE.deb ROOT [SUITE [MIRROR]]" >&2
    exit 2
fi
deb="$(realpath "$1")"
root="$(realpath -m "$2")"
suite="${3:-$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")}"
mirror="${4:-http://deb.debian.org/debian}"
say() { echo "check-deb: $*" >&2; }
fail() {
    say "$*"
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"
[ -f "$deb" ] || fail "no package at $deb"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"

if [ ! -f "$root/etc/debian_version" ]; then
    say "bootstrapping $suite from $mirror into $root"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        fail "debootstrap failed; see $root.debootstrap.log"
fi

# The game finds its content through /proc/self/exe, so the root gets a /proc.
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root apt-get purge -y -q kovalux >/dev/null 2>&1 || true
for tool in cc c++ cmake pkg-config; do
    if in_root sh -c "command -v $tool" >/dev/null; then fail "the root is not clean: it has $tool"; fi
done

say "installing $(basename "$deb") and its dependencies"
cp "$deb" "$root/tmp/kovalux.deb"
in_root apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends /tmp/kovalux.deb >"$root.apt.log" 2>&1 ||
    fail "apt could not install the package; see $root.apt.log"
rm -f "$root/tmp/kovalux.deb"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' kovalux

in_root id player >/dev/null 2>&1 || in_root useradd --create-home player
in_root rm -rf /home/player/.local/share/kovalux

as_player() {
    chroot --userspec=player:player "$root" env -i PATH=/usr/bin:/bin HOME=/home/player LANG=C.UTF-8 sh -c "cd /tmp && $*"
}
as_player kovalux --version
status=0
as_player kovalux --headless --frames 60 2>"$root.run.log" || status=$?
cat "$root.run.log" >&2
[ "$status" -eq 0 ] || fail "kovalux --headless --frames 60 exited with $status"
grep -qxF "info: content from /usr/share/kovalux/content and /usr/share/kovalux/generated" "$root.run.log" ||
    fail "the installed game did not read its content from /usr/share/kovalux"
if grep -qE '^(warning|error): ' "$root.run.log"; then fail "the installed game warned or failed (above)"; fi
grep -q "headless run: 60 frames" "$root.run.log" || fail "the run did not last its 60 frames"
[ -f "$root/home/player/.local/share/kovalux/kovalux.log" ] || fail "no log in the player's data dir"
say "the package installed on a clean $suite and the game ran from it"
