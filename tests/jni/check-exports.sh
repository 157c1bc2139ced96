#!/usr/bin/env bash
# check-exports.sh elf|pe TOOL LIBRARY
# Fails when the library exports anything but the natives, or a native under
# a decorated name.
set -eu
kind=$1 tool=$2 lib=$3
if [ "$kind" = elf ]; then
  symbols=$("$tool" -D --defined-only "$lib" | awk '{print $3}')
else
  symbols=$("$tool" -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
fi
[ -n "$symbols" ] || { echo "no exported symbols in $lib"; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -Ev '^Java_zelva_movani_[A-Za-z0-9_]+$' || true)
if [ -n "$others" ]; then
  echo "exported besides the natives:"; printf '%s\n' "$others"; exit 1
fi
printf '%s\n' "$symbols"
