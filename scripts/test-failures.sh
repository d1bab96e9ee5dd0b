#!/bin/sh
# Prints, after a failed test run, what failed in a few lines: the machine's
# size, each failed test case with its first message line, and the first
# build errors a test met. A CI log keeps only its tail, and the failures
# themselves stand far above it in the output of the shards.
#   scripts/test-failures.sh <build folder>
build=${1:-build/test}
log="$build/Testing/Temporary/LastTest.log"
echo "== what failed (cores $(nproc), $(awk '/MemTotal/ {printf "%d MiB memory", $2/1024}' /proc/meminfo), $(df -Pm "$build" 2>/dev/null | awk 'NR==2 {print $4 " MiB free"}'))"
[ -f "$log" ] || { echo "no test log at $log"; exit 0; }
grep -E '^\[  FAILED  \] [A-Za-z_0-9./]+(, where| \(|$)' "$log" | sort -u | head -40
grep -E -A3 'Failure$|ERROR: AddressSanitizer|ERROR: LeakSanitizer|Sanitizer has encountered|terminate called|Timeout|\*\*\*Exception' "$log" | head -60
grep -E '^FAILED: |error: |Killed|No space left' "$log" | head -20
