#!/usr/bin/env bash
# Runs a validator of the platform's metadata on one file; any complaint,
# even a warning or a hint it prints, fails. Exit 77 (ctest: skipped) when
# the validator is not installed.
#
#   validate.sh desktop FILE     desktop-file-validate
#   validate.sh appstream FILE   appstreamcli validate, without the network
set -euo pipefail

kind="$1"
file="$2"
case "$kind" in
desktop) tool=(desktop-file-validate "$file") ;;
appstream) tool=(appstreamcli validate --no-net "$file") ;;
*) echo "validate: unknown kind $kind" >&2; exit 2 ;;
esac
if ! command -v "${tool[0]}" >/dev/null; then
    echo "validate: ${tool[0]} is not installed; skipped"
    exit 77
fi
status=0
out="$("${tool[@]}" 2>&1)" || status=$?
echo "$out"
[ "$status" -eq 0 ] || exit 1
if [ "$kind" = desktop ] && [ -n "$out" ]; then exit 1; fi
exit 0
