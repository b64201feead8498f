#!/usr/bin/env bash
# An install into a staging folder holds exactly the expected files: the
# programs (Qt Network linked as any other library), the menu entry, the icons, the metadata and
# the samples; nothing of the tests or the benchmarks.
set -euo pipefail
build="$1" expected="$2" libdir="$3"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null
actual="$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
if ! diff -u <(sed "s|@LIBDIR@|$libdir|" "$expected" | LC_ALL=C sort) <(echo "$actual"); then
    echo "the staged install differs from $expected" >&2
    exit 1
fi
# The icon of 16 pixels is the program's own.
cmp "$stage/share/icons/hicolor/16x16/apps/fr.cirrolink.Cirrolink.png" "$(dirname "$expected")/../../data/icons/cirrolink-16.png"
"$stage/bin/cirrolink" --version | grep -qx "Cirrolink 1.03"
