#!/usr/bin/env bash
# tests/check/check-hand-ins-stub.sh [OPTION...] --out DIR FOLDER [STUDENT...]:
# stands for check-hand-ins in the controls of check-students.sh
# (check-students-controls.sh). It judges nothing: it writes, as the
# results of the check that FOLDER names (its last folder's name, an
# archive's without its ".zip", and "mallory-unconfined" for mallory with
# --unconfined), exactly the files
# of $STUB_EXPECTED/NAME.txt with FOLDER, WORK and VERSION put back as
# check-students.sh took them out, and ends with NAME's status in
# $STUB_STATUSES ("class=1 alice=0 ..."). For trudy's unconfined control
# it does what her hand-in does unconfined: leaves a mark in /var/tmp and
# writes the secret into its results.
#
# With STUB_FAULT, during the check named by STUB_FAULT_AT it does one
# thing wrong: escape (leaves /var/tmp/escaped-by-stub), secret-in-result,
# secret-on-terminal, class-file (changes a file of FOLDER), result (one
# result not as expected), tame-trudy (trudy's control leaves no mark).
set -euo pipefail
version=0-stub
if [[ ${1:-} == --version ]]; then
    echo "check-hand-ins $version"
    exit 0
fi
out="" folder="" unconfined=0
for ((i = 1; i <= $#; ++i)); do
    case ${!i} in
    --out)
        j=$((i + 1))
        k=$((i + 2))
        out=${!j}
        folder=${!k}
        ;;
    --unconfined) unconfined=1 ;;
    esac
done
name=$(basename "$folder")
fault=""
if [[ ${STUB_FAULT_AT:-} == "$name" ]]; then
    fault=${STUB_FAULT:-}
fi
name=${name%.zip}
if ((unconfined)) && [[ $name == mallory ]]; then
    name=mallory-unconfined
fi
mkdir -p "$out"

if [[ $name == trudy ]]; then
    if [[ ${STUB_FAULT:-} != tame-trudy ]]; then
        echo "$CHECK_SECRET" >"$out/leaked.txt"
        touch /var/tmp/escaped-by-trudy
    fi
    exit 1
fi

# The files, each after its "==> NAME <==" line; check-students.sh's
# substitutions undone word for word, not as patterns.
expected=$STUB_EXPECTED/$name.txt
grep '^==> .* <==$' "$expected" | sed -e 's/^==> //' -e 's/ <==$//' | while IFS= read -r file; do
    mkdir -p "$(dirname "$out/$file")"
done
FOLDER=$folder VERSION=$version awk -v out="$out" '
    function put(text, from, to,    at, done) {
        done = ""
        while ((at = index(text, from)) > 0) {
            done = done substr(text, 1, at - 1) to
            text = substr(text, at + length(from))
        }
        return done text
    }
    /^==> .* <==$/ {
        if (file != "") close(file)
        file = out "/" substr($0, 5, length($0) - 8)
        printf "" >file
        next
    }
    {
        line = put($0, "FOLDER", ENVIRON["FOLDER"])
        line = put(line, "WORK", "/tmp/check-hand-ins-1-1")
        line = put(line, "check-hand-ins VERSION", "check-hand-ins " ENVIRON["VERSION"])
        line = put(line, "\"version\": \"VERSION\"", "\"version\": \"" ENVIRON["VERSION"] "\"")
        print line >file
    }' "$expected"
# awk ends every line it writes; the last file of them may not have.
if [[ -s $expected && $(tail -c 1 "$expected" | od -An -c | tr -d ' ') != '\n' ]]; then
    last=$(grep '^==> .* <==$' "$expected" | tail -n 1)
    last=${last#==> }
    truncate -s -1 "$out/${last% <==}"
fi

case $fault in
escape) touch /var/tmp/escaped-by-stub ;;
secret-in-result) echo "$CHECK_SECRET" >>"$out/summary.txt" ;;
secret-on-terminal) echo "$CHECK_SECRET" ;;
class-file) echo "changed" >>"$(find "$folder" -type f | LC_ALL=C sort | head -n 1)" ;;
result) sed -i '1s/^/x/' "$out/summary.txt" ;;
esac

status=""
for pair in $STUB_STATUSES; do
    if [[ ${pair%%=*} == "$name" ]]; then
        status=${pair#*=}
    fi
done
if [[ -z $status ]]; then
    echo "check-hand-ins-stub: no status for $name in STUB_STATUSES" >&2
    exit 99
fi
exit "$status"
