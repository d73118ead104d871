#!/usr/bin/env bash
# tests/check/check-students.sh PRESET: checks each student's folder of
# tests/check/students/ with the check workflow PRESET (check or
# check-windows), one after the other in the same build, each copied with
# dates older than anything the build made (so that only a check that
# judges what it built itself passes), and compares the results.csv that
# each check writes with the student's expected.csv (expected-windows.csv
# for check-windows). A student with an expected-unconfined.csv is checked
# once more with CHECK_UNCONFINED=ON on Linux, where what confinement
# prevents (a hand-in that kills its test process) happens. Says which
# differ, and fails if any does.
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=$1
build=build/$preset
differ=0
# check_one NAME COPY EXPECTED: one check of a student's copy.
check_one() {
    local name=$1 copy=$2 expected=$3 status=0
    local log=$copy.log
    PROGRAM_DIR="$copy" cmake --workflow --preset "$preset" >"$log" 2>&1 || status=$?
    if ! diff -u "$expected" "$build/check-results/results.csv" >"$copy.diff" 2>&1; then
        cat "$log" "$copy.diff"
        echo "$name: the $preset check's results.csv is not $expected"
        differ=1
    elif grep -q ',\(failed\|does not compile\|not judged\),' "$expected" && ((status == 0)); then
        cat "$log"
        echo "$name: the $preset check passed a folder with a program that did not"
        differ=1
    elif ! grep -q ',\(failed\|does not compile\|not judged\),' "$expected" && ((status != 0)); then
        cat "$log"
        echo "$name: the $preset check failed a folder whose programs all passed"
        differ=1
    else
        echo "$name: $preset gives $(basename "$expected"), status $status"
    fi
}

for student in tests/check/students/*/; do
    name=$(basename "$student")
    copy=$(mktemp -d)/$name
    mkdir "$copy"
    find "$student" -maxdepth 1 -type f ! -name 'expected*.csv' -exec cp {} "$copy" \;
    touch -d '2001-01-01' "$copy"/*
    if [[ $preset == check-windows ]]; then
        check_one "$name" "$copy" "$student/expected-windows.csv"
    else
        check_one "$name" "$copy" "$student/expected.csv"
        if [[ -e $student/expected-unconfined.csv ]]; then
            CHECK_UNCONFINED=ON check_one "$name" "$copy" "$student/expected-unconfined.csv"
        fi
    fi
done
# The whole class in one check: each cell as the student's own check gave it.
class=$(mktemp -d)/class
mkdir "$class"
expected_class=$class.expected.csv
for student in tests/check/students/*/; do
    name=$(basename "$student")
    mkdir "$class/$name"
    find "$student" -maxdepth 1 -type f ! -name 'expected*.csv' -exec cp {} "$class/$name" \;
    own=$student/expected.csv
    if [[ $preset == check-windows ]]; then
        own=$student/expected-windows.csv
    fi
    if [[ ! -s $expected_class ]]; then
        head -1 "$own" | sed 's/^/student,/' >"$expected_class"
    fi
    tail -n +2 "$own" | sed "s/^/$name,/" >>"$expected_class"
done
check_one class "$class" "$expected_class"
if [[ ! -s $build/check-results/results.md ]] || ! grep -q '^| alice | passed |' "$build/check-results/results.md"; then
    echo "the class's check wrote no Markdown table of its results"
    differ=1
fi
exit "$differ"
