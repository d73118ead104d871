#!/usr/bin/env bash
# tests/check/progress.sh CHECKER WORK: a class of two, checked on a pipe
# and on a terminal (script's). On the pipe, a line for each student as
# they end and nothing rewritten; on the terminal the live line too, drawn
# over itself: the students done and the cases judged of all.
set -euo pipefail
checker=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tp1/alice" "$work/tp1/bob"
cp "$(dirname "$0")/students/alice/greeting.c" "$work/tp1/alice/"
cp "$(dirname "$0")/students/alice/greeting.c" "$work/tp1/bob/"
words=("$checker" --unconfined --only greeting --jobs 4)
failed=0
status=0
"${words[@]}" --out "$work/piped" "$work/tp1" </dev/null >"$work/piped.log" 2>&1 || status=$?
if ((status != 0)) || [[ $(grep -c '^[12]/2 \(alice\|bob\): 1 passed$' "$work/piped.log") != 2 ]] ||
    grep -q $'\r' "$work/piped.log"; then
    cat -A "$work/piped.log"
    echo "on a pipe: not one line for each student, or a line rewritten (status $status)"
    failed=1
fi
printf -v quoted '%q ' "${words[@]}" --out "$work/shown" "$work/tp1"
script -q -e -c "$quoted" "$work/terminal.log" </dev/null >/dev/null 2>&1 || status=$?
if ((status != 0)) || ! grep -q $'\r[0-2]/2 students, [0-9]*/20 cases' "$work/terminal.log" ||
    [[ $(grep -c '[12]/2 \(alice\|bob\): 1 passed' "$work/terminal.log") != 2 ]]; then
    cat -A "$work/terminal.log"
    echo "on a terminal: no live line drawn over itself, or not one line for each student (status $status)"
    failed=1
fi
exit "$failed"
