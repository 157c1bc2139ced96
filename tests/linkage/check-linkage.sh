#!/usr/bin/env bash
# check-linkage.sh READELF LIBRARY
# The library needs nothing past the C library: its needed libraries are libc,
# libm, libpthread and libdl (where the C library splits them off) and the
# dynamic loader, and no symbol it imports is versioned past GLIBC_2.17 or by
# any other library (GLIBCXX, CXXABI, GCC: a C++ runtime left shared).
set -eu
readelf=$1 lib=$2
fail=0
needed=$("$readelf" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
  case "$n" in
    libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | ld-linux*.so.* ) ;;
    *) echo "$lib needs $n"; fail=1 ;;
  esac
done
versions=$("$readelf" -V -W "$lib" | sed -n '/\.gnu\.version_r/,$p' | sed -n 's/.*Name: \([^ ]*\).*/\1/p' | sort -u)
for v in $versions; do
  case "$v" in
    GLIBC_[0-9]*)
      number=${v#GLIBC_}
      major=${number%%.*} rest=${number#*.} minor=${rest%%.*}
      if [ "$major" -gt 2 ] || { [ "$major" -eq 2 ] && [ "$minor" -gt 17 ]; }; then
        echo "$lib imports symbols of $v: $("$readelf" --dyn-syms -W "$lib" | grep -o "[^ ]*@$v" | tr '\n' ' ')"
        fail=1
      fi
      ;;
    *) echo "$lib imports symbols of $v: $("$readelf" --dyn-syms -W "$lib" | grep -o "[^ ]*@$v" | tr '\n' ' ')"; fail=1 ;;
  esac
done
[ $fail = 0 ] || exit 1
echo "$lib needs $(echo $needed | tr ' ' ','); newest symbol version $(printf '%s\n' $versions | sort -V | tail -1)"
