#!/usr/bin/env bash
# Runs every JUnit test under -Xcheck:jni; any JNI warning fails the run.
set -u
java=$1 junit=$2 cp=$3 libdir=$4 testctl=$5 framegen=$6 rec=$7 sim=$8
shift 8
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$java" -Xcheck:jni -Djava.library.path="$libdir" -Dmovani.testctl="$testctl" -Dmovani.framegen="$framegen" -Dmovani.rec="$rec" -Dmovani.sim="$sim" -Dmovani.classpath="$cp" \
  -jar "$junit" --class-path "$cp" --scan-class-path --disable-banner --details=tree "$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
if grep -E 'WARNING in native method|FATAL ERROR in native method|JNI (WARNING|ERROR)' "$out" >/dev/null; then
  echo "JNI check reported a warning" >&2
  exit 1
fi
exit "$rc"
