#!/usr/bin/env bash
# tests/check/recheck.sh CHECKER WORK: students of a class checked again
# are judged as the class was. A class of two (alice right, bob's product
# adding instead of multiplying) is checked with flush deciding and 15 s
# a run; bob checked again with no settings named keeps those settings;
# checked again with others, he is refused and the results stay as they
# were; his product mended and checked again alone (--only product), his
# seven other programs keep their results, and so does alice.
set -euo pipefail
checker=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tp1"
cp -r "$(dirname "$0")/students/alice" "$work/tp1/alice"
cp -r "$(dirname "$0")/students/alice" "$work/tp1/bob"
sed -i 's/num1 \* num2/num1 + num2/' "$work/tp1/bob/product.c"
out=$work/out
failed=0
# check EXPECTED_STATUSES NAME OPTION...: one check into $out, its status
# one of those expected ("1", "01").
check() {
    local expected=$1 name=$2 status=0
    shift 2
    "$checker" --unconfined --jobs 8 --out "$out" "$@" >"$work/$name.log" 2>&1 || status=$?
    if [[ $expected != *$status* ]]; then
        cat "$work/$name.log"
        echo "$name: check-hand-ins ended with status $status, not $expected"
        failed=1
    fi
}
expect() {
    local name=$1 what=$2
    shift 2
    if ! "$@"; then
        echo "$name: $what"
        failed=1
    fi
}

check 1 class --require dialogue,prompts,flush --time-limit 15 "$work/tp1"

check 1 again "$work/tp1" bob
expect again "the class's table does not say what decided the class" \
    grep -q '^Decided by: dialogue, prompts, flush; advice only: errors$' "$out/summary.txt"
expect again "results.json does not keep the class's settings" \
    grep -Pzq '"required": \["dialogue", "prompts", "flush"\],\n  "only": \[\],\n  "points": \{\},\n  "time_limit": 15,\n  "budget": 120,' \
    "$out/results.json"
cp "$out/results.json" "$work/kept.json"

check 2 otherwise --require dialogue "$work/tp1" bob
expect otherwise "the refusal does not say why" \
    grep -q '^check-hand-ins: the check could not run: the class was checked with --require dialogue, prompts, flush, not dialogue: ' \
    "$work/otherwise.log"
expect otherwise "the class's results changed" cmp -s "$work/kept.json" "$out/results.json"

grep -v '^bob,product,' "$out/results.csv" >"$work/kept.csv"
sed -i 's/num1 + num2/num1 * num2/' "$work/tp1/bob/product.c"
# Its status is the whole class's, alice's verdicts included.
check 01 only --only product "$work/tp1" bob
expect only "bob's product, mended, does not give every dialogue's output" \
    grep -q '^bob,product,product\.c,[^,]*,0,[^,]*,,21,21,' "$out/results.csv"
expect only "the other programs' rows, alice's and bob's, did not stay as they were" \
    diff "$work/kept.csv" <(grep -v '^bob,product,' "$out/results.csv")
if ((failed)); then
    cat "$out/summary.txt" "$out/results.csv"
    exit 1
fi
echo "checked again as the class was: $(($(wc -l <"$work/kept.csv") - 1)) other results kept"
