#!/usr/bin/env bash
# check-exports.sh elf|pe TOOL LIBRARY NATIVES
# The library exports exactly the natives listed in NATIVES, under their
# plain names (undecorated also in the 32-bit Windows DLL), and nothing else.
set -eu
kind=$1 tool=$2 lib=$3 natives=$4
if [ "$kind" = elf ]; then
  exported=$("$tool" -D --defined-only "$lib" | awk '{print $3}' | sort)
else
  exported=$("$tool" -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
fi
expected=$(sort "$natives")
if [ "$exported" != "$expected" ]; then
  echo "exported symbols of $lib differ from the native table:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$exported") || true
  exit 1
fi
echo "$(printf '%s\n' "$exported" | wc -l) natives exported, nothing else"
