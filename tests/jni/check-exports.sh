#!/usr/bin/env bash
# Fails when the shared library exports anything but Java_ natives.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}')
[ -n "$symbols" ] || { echo "no exported symbols in $lib"; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -v '^Java_zelva_movani_' || true)
if [ -n "$others" ]; then
  echo "exported besides the natives:"; printf '%s\n' "$others"; exit 1
fi
printf '%s\n' "$symbols"
