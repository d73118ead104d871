#!/usr/bin/env bash
# tests/check/budget.sh CHECKER WORK: a right greeting that sleeps 8 s
# before it ends, each of its cases a run of 8 s (within --time-limit 10),
# checked with --budget 1: each test process of three cases ends at its
# share's floor (one run's time and 5 s), and the greeting is not judged,
# too slow, instead of taking 8 s for each case.
set -euo pipefail
checker=$1 work=$2
rm -rf "$work"
mkdir -p "$work/student"
cat >"$work/student/greeting.c" <<'C'
#include <stdio.h>
#include <unistd.h>

int main()
{
    puts("Welcome to our class");
    printf("sem182");
    fflush(stdout);
    sleep(8);
    return 0;
}
C
status=0
"$checker" --unconfined --only greeting --time-limit 10 --budget 1 --jobs 16 --out "$work/out" "$work/student" \
    >"$work/check.log" 2>&1 || status=$?
row=$(grep '^greeting,' "$work/out/results.csv" || true)
if ((status != 1)) || [[ $row != 'greeting,greeting.c,not judged,0,"too slow: '* ]]; then
    cat "$work/check.log"
    echo "status $status; the greeting's row: $row"
    echo "a greeting that sleeps 8 s in each of its cases was not ended as too slow at its budget"
    exit 1
fi
echo "too slow at its budget: $row"
