#!/usr/bin/env bash
# tests/check/memory-ceiling.sh CHECKER WORK: a greeting that takes 300 MiB
# (each page written, then read back) before it greets, well within a
# run's own bound of 1 GiB: checked with --memory-ceiling 1024 it passes;
# with --memory-ceiling 128, the check's whole ceiling, its runs run out of
# memory. Where the check can have no cgroup (not root, no delegated
# cgroup), it says so, and this ends with 77: skipped.
set -euo pipefail
checker=$1 work=$2
rm -rf "$work"
mkdir -p "$work/student"
cat >"$work/student/greeting.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main()
{
    size_t size = 300u << 20;
    char *block = malloc(size);
    long sum = 0;
    size_t i;
    if (block == NULL)
        return 1;
    memset(block, 1, size);
    for (i = 0; i < size; i += 4096)
        sum += block[i];
    if (sum == 0)
        return 1;
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
C
verdict() {
    local ceiling=$1 status=0
    "$checker" --only greeting --jobs 1 --memory-ceiling "$ceiling" --out "$work/out-$ceiling" "$work/student" \
        >"$work/check-$ceiling.log" 2>&1 || status=$?
    if grep -q 'no cgroup to hold' "$work/check-$ceiling.log"; then
        head -1 "$work/check-$ceiling.log"
        exit 77
    fi
    grep '^greeting,' "$work/out-$ceiling/results.csv"
}
# (verdict's exit 77 ends its subshell, and so this script by set -e.)
roomy=$(verdict 1024)
tight=$(verdict 128)
if [[ $roomy != greeting,greeting.c,passed,* || $tight != 'greeting,greeting.c,"failed: dialogue, ran out of memory"'* ]]; then
    cat "$work/check-1024.log" "$work/check-128.log"
    echo "with a ceiling of 1024 MiB: '$roomy', not passed; of 128 MiB: '$tight', not out of memory"
    exit 1
fi
echo "1024 MiB: $roomy; 128 MiB: $tight"
