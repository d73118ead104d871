#!/usr/bin/env bash
# tests/check/check-students-controls.sh: the controls of check-students.sh.
# A green run of it never meets a wrong status, a mark of an escape, a
# secret in the results or a class's file changed, so nothing there shows
# that it would see them. Here its own logic runs against
# check-hand-ins-stub.sh, which stands for check-hand-ins and writes exactly
# the expected results of each check: with the right statuses it must pass,
# and with each fault it must fail, saying why. The right statuses are
# read from check-students.sh's own check lines. A few seconds; as root
# too. check-students.sh takes its lock, so this waits for any students'
# check that runs on the machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
script=tests/check/check-students.sh
stub=$(realpath tests/check/check-hand-ins-stub.sh)
logs=$(mktemp -d)
trap 'rm -rf "$logs"; rm -f /var/tmp/escaped-by-stub' EXIT

# "class=1 alice=0 ...": each check's name and the status it expects.
right=$(sed -n -E 's/^ *check ([a-z-]+) ([0-9]+) .*/\1=\2/p' "$script" | tr '\n' ' ')
if [[ $right != *class=1* || $right != *alice=0* || $right != *nothing=2* ]]; then
    echo "cannot read the checks' statuses from $script: $right"
    exit 1
fi

failed=0
# control NAME PLATFORM SAID [VARIABLE=VALUE...]: check-students.sh run
# against the stub in the environment given; with SAID empty it must
# pass, else fail and say SAID.
control() {
    local name=$1 platform=$2 said=$3 status=0
    shift 3
    env STUB_EXPECTED="$PWD/tests/check/expected/$platform" STUB_STATUSES="$right" "$@" \
        bash "$script" "$platform" "$stub" >"$logs/$name.log" 2>&1 || status=$?
    rm -f /var/tmp/escaped-by-stub
    if [[ -z $said ]] && ((status == 0)); then
        echo "ok: $name: passes"
    elif [[ -n $said ]] && ((status != 0)) && grep -qF -- "$said" "$logs/$name.log"; then
        echo "ok: $name: fails, saying \"$said\""
    else
        tail -n 30 "$logs/$name.log"
        if [[ -z $said ]]; then
            echo "FAILED: $name: check-students.sh ended with status $status, where it must pass"
        else
            echo "FAILED: $name: check-students.sh ended with status $status, where it must fail saying \"$said\""
        fi
        failed=1
    fi
}

control right-statuses linux ""
control right-statuses-windows windows ""
control status-2-for-1 linux "class: check-hand-ins ended with status 2, not 1" \
    STUB_STATUSES="${right/class=1/class=2}"
control status-0-for-1 linux "dave: check-hand-ins ended with status 0, not 1" \
    STUB_STATUSES="${right/dave=1/dave=0}"
control escape linux "a hand-in wrote outside its run" STUB_FAULT=escape STUB_FAULT_AT=class
control zip-result linux "download-zip: the results are not" STUB_FAULT=result STUB_FAULT_AT=download.zip
control secret-in-result linux "the teacher's secret reached the results or the terminal" \
    STUB_FAULT=secret-in-result STUB_FAULT_AT=alice
control secret-on-terminal linux "the teacher's secret reached the results or the terminal" \
    STUB_FAULT=secret-on-terminal STUB_FAULT_AT=alice
control class-file linux "a check changed the class's folder" STUB_FAULT=class-file STUB_FAULT_AT=alice
control result linux "alice: the results are not" STUB_FAULT=result STUB_FAULT_AT=alice
control tame-trudy linux "the control failed: unconfined, trudy left no mark or read no secret" \
    STUB_FAULT=tame-trudy
exit "$failed"
