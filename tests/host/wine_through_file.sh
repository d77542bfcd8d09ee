#!/usr/bin/env bash
# wine_through_file.sh WINE PROGRAM [ARGS...]: runs a Windows test program that opens windows,
# with its output going through a file that is printed afterwards. The first window makes Wine
# start its desktop process, which inherits the program's standard error and stays for many
# seconds after the test; CTest would wait that long for its output pipe to close.
set -u
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$wine" "$@" >"$out" 2>&1
status=$?
cat "$out"
exit "$status"
