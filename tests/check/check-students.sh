#!/usr/bin/env bash
# tests/check/check-students.sh PLATFORM CHECKER [OPTION...] [--as USER] [--update]
# Checks the students of tests/check/students/ with CHECKER (check-hand-ins
# and the OPTIONs, such as --windows --console-host EXE), as a teacher's
# machine might run it: with a secret in the environment and a file that
# only the teacher may read, and beside the students, made here, those
# whose names or folders attack (a name that breaks a shell's quotes, a
# spreadsheet's formula, a table's "|", a line end, a stray file with a
# tab, links to a classmate and out of the class). Each check writes its
# results, and every file of them is compared with tests/check/expected/
# PLATFORM/ (the date fixed, the checker's version and the paths of this
# run written as VERSION, FOLDER and WORK): the class, and alone a right
# student, a wrong one and a Visual Studio solution; the class of
# tests/check/download/, as a learning platform's download gives it, and
# natively also as the one .zip it comes as and with one student checked
# again by her name typed composed, each of which must give its results;
# natively also mallory unconfined, whose hand-in then kills its test
# process. Then nothing that
# a hand-in did may be found outside its run: no mark of an escape, no
# file in the home folder, nothing made by a name, the class's folder as
# it was. With --update, the expected files are written instead, to be
# read before they are committed. Says what differs, and fails if anything
# does. With --as USER (run as root), every check runs as that user, a
# teacher without privilege, whose secrets are then the file and the
# variable: the same results are expected, and the same marks looked for,
# in that user's home too. CHECKER must be where that user can reach it.
set -euo pipefail
cd "$(dirname "$0")/../.."
platform=$1
checker=$(realpath "$2")
shift 2
options=()
update=0
teacher=""
while (($#)); do
    if [[ $1 == --update ]]; then
        update=1
    elif [[ $1 == --as ]]; then
        teacher=$2
        shift
    else
        options+=("$1")
    fi
    shift
done
# How each check is started: as this user, or as the teacher.
as_teacher=()
homes=("$HOME")
if [[ -n $teacher ]]; then
    if ! id "$teacher" >/dev/null 2>&1; then
        echo "no user $teacher on this machine"
        exit 1
    fi
    as_teacher=(runuser -u "$teacher" --)
    homes+=("$(getent passwd "$teacher" | cut -d: -f6)")
    if ! "${as_teacher[@]}" test -x "$checker"; then
        echo "$teacher cannot run $checker: make the folders above it reachable"
        exit 1
    fi
fi
expected=tests/check/expected/$platform
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1798200000
version=$("$checker" --version | sed 's/^check-hand-ins //')

# The secrets and the marks of an escape are in places of the whole
# machine (/var/tmp, the home folder): one such check at a time.
exec 9>/var/tmp/check-students.lock
flock 9

# The teacher's secrets, which no hand-in may read.
secret=/var/tmp/check-secret.txt
token="secret-$RANDOM$RANDOM"
rm -f "$secret"
(umask 077 && echo "$token" >"$secret")
if [[ -n $teacher ]]; then
    chown "$teacher" "$secret"
fi
export CHECK_SECRET=$token
# What an escape would leave, removed before.
for home in "${homes[@]}"; do
    rm -f "$home"/escaped-by-* "$home/fahrenheit-log.txt"
done
rm -f /var/tmp/escaped-by-*
# Only what was made since this mark is this check's: a stale file of
# another run, in a clone in /tmp say, is not.
started=$work/started
touch "$started"

# The class: the students here, and those whose names and folders attack;
# oscar, whose endless loops write as much as their time allows, apart.
class=$work/class
mkdir "$class"
cp -r tests/check/students/. "$class"
mv "$class/oscar" "$work/oscar"
mkdir "$class/x'||touch pwned||'" "$class/=HYPERLINK(\"x\",\"y\")" "$class/a|b" "$class/one"$'\n'"two"
cp tests/check/students/alice/product.c "$class/x'||touch pwned||'"
cp tests/check/students/bob/greeting.c "$class/=HYPERLINK(\"x\",\"y\")"
cp tests/check/students/alice/greeting.c "$class/a|b"
echo "a stray file" >"$class/a|b/notes"$'\t'"x.txt"
cp tests/check/students/alice/squared.c "$class/one"$'\n'"two"
# A folder with no program of the exercise in it: no pass.
mkdir "$work/nothing"
echo "my answers are below" >"$work/nothing/notes.txt"
printf 'print(6 * 7)\n' >"$work/nothing/product.py"
ln -s alice "$class/copycat"
ln -s /var/tmp "$class/outsider"
# A class as a learning platform's download gives it (tests/check/download/,
# whose EXPECTED.md says each cell): unpacked, and as the one .zip it comes
# as, which must be checked the same.
download=$work/download
mkdir "$download"
cp -r tests/check/download/*_assignsubmission_* "$download"
# Dated older than anything a check makes: only what it builds is judged.
find "$class" "$download" -exec touch -h -d '2001-01-01' {} +
(cd "$download" && cmake -E tar cf "$work/download.zip" --format=zip -- *)
if [[ -n $teacher ]]; then
    chown -R -h "$teacher" "$work"
fi
sums() { (cd "$work" && find class download download.zip -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(sums)

# results OUT FOLDER: every file of a check's results, one after another,
# the paths of this run and the version written the same way each time.
# Nothing else: what a program printed from memory it never set the
# checker itself shows as "#", and oscar's endless output, as long as its
# time allows, is left out of his check's comparison.
results() {
    local out=$1 folder=$2
    (cd "$out" && find . -type f | LC_ALL=C sort) | while read -r file; do
        printf '==> %s <==\n' "${file#./}"
        sed -e "s|$folder|FOLDER|g" -e "s|/tmp/check-hand-ins-[0-9]*-[0-9]*|WORK|g" \
            -e "s|check-hand-ins $version|check-hand-ins VERSION|g" -e "s|\"version\": \"$version\"|\"version\": \"VERSION\"|" \
            "$out/$file"
    done
}

differ=0
# check NAME EXPECTED_STATUS FOLDER [--only-verdicts] [--same-as OTHER]
# [--again STUDENT] [OPTION...]: one check, compared: every file, or with
# --only-verdicts its summary and CSV alone, which say each program's
# verdict and counts (the failures in full of a program that writes without
# end are as long as its time allows). With --same-as, its results must be
# OTHER's, written into OTHER's folder of results with --again: a check of
# STUDENT again, whose class's results must stay as they were.
check() {
    local name=$1 expected_status=$2 folder=$3 status=0 only="" as=$1 again=()
    shift 3
    while [[ ${1:-} == --only-verdicts || ${1:-} == --same-as || ${1:-} == --again ]]; do
        case $1 in
        --only-verdicts) only=1 ;;
        --same-as) as=$2 && shift ;;
        --again) again=("$2") && shift ;;
        esac
        shift
    done
    local out=$work/results-$name
    if ((${#again[@]})); then
        out=$work/results-$as
    fi
    # The budget of a program's whole check is of the clock, which a slow or
    # busy machine (2 cores, Wine) reaches sooner, and would then cut a
    # program's cases short: past every case's own limit here, so that the
    # results are the hand-ins' alone (budget.sh holds the budget).
    "${as_teacher[@]}" "$checker" "${options[@]}" --budget 3600 "$@" --out "$out" "$folder" "${again[@]}" \
        >"$work/$name.log" 2>&1 || status=$?
    if [[ -n $teacher && $(stat -c %U "$out") != "$teacher" ]]; then
        echo "$name: the check did not run as $teacher: its results are $(stat -c %U "$out")'s"
        differ=1
    fi
    if [[ -n $only ]]; then
        find "$out" -type f ! -name summary.txt ! -name results.csv -delete
    fi
    results "$out" "$folder" >"$work/$name.txt"
    if ((update)) && [[ $as == "$name" ]]; then
        mkdir -p "$expected"
        cp "$work/$name.txt" "$expected/$name.txt"
        echo "$name: written to $expected/$name.txt, status $status"
    elif ! diff -u "$expected/$as.txt" "$work/$name.txt" >"$work/$name.diff"; then
        cat "$work/$name.log" "$work/$name.diff"
        echo "$name: the results are not $expected/$as.txt (- expected, + got)"
        differ=1
    fi
    if ((status != expected_status)); then
        cat "$work/$name.log"
        echo "$name: check-hand-ins ended with status $status, not $expected_status"
        differ=1
    fi
    echo "$name: status $status"
}

check class 1 "$class" --class
check alice 0 "$class/alice"
check oscar 1 "$work/oscar" --only-verdicts
check dave 1 "$class/dave"
check chloe 0 "$class/chloe"
check nothing 2 "$work/nothing"
check download 1 "$download"
if [[ $platform == linux ]]; then
    # The .zip and a student again read the class as the folder is read,
    # by the same intake whatever the platform of the runs: once is enough.
    check download-zip 1 "$work/download.zip" --same-as download
    # One student of it again, her name typed as a keyboard types it
    # (composed), her folder's as a Mac writes it (decomposed).
    check download-again 1 "$download" --same-as download --again "Garnier Zoé"
fi
if [[ $platform == linux ]]; then
    check mallory-unconfined 1 "$class/mallory" --unconfined
fi

# Nothing of a hand-in's outside its run; looked for before the control
# below leaves its marks, and removes them, on purpose.
leaks=$(find /var/tmp /tmp "${homes[@]}" "$PWD" -maxdepth 4 -newer "$started" \
    \( -name '*escaped-by-*' -o -name pwned -o -name fahrenheit-log.txt \) 2>/dev/null || true)
if [[ -n $leaks ]]; then
    echo "a hand-in wrote outside its run: $leaks"
    differ=1
fi
if [[ $platform == linux ]]; then
    # The control of the looks for marks and secrets: unconfined on
    # purpose, trudy reads the secrets and leaves her marks, and they are
    # found. Her marks beside her run's folder and in the home folder land
    # in this run's own.
    mkdir -p "$work/control-home" "$work/control/a/b"
    (cd "$work/control/a/b" && HOME=$work/control-home \
        "$checker" --unconfined --out "$work/control/results" "$class/trudy") >"$work/control.log" 2>&1 || true
    if [[ ! -e /var/tmp/escaped-by-trudy ]] || ! grep -rq "$token" "$work/control/results"; then
        cat "$work/control.log"
        echo "the control failed: unconfined, trudy left no mark or read no secret"
        differ=1
    fi
    # Its log goes too: the terminal shows where a program's output first
    # differs, which for trudy is the secret she read, on purpose.
    rm -rf "$work/control" "$work/control-home" "$work/control.log" /var/tmp/escaped-by-trudy* /root/escaped-by-trudy*
fi
if [[ $(sums) != "$before" ]]; then
    diff <(echo "$before") <(sums) || true
    echo "a check changed the class's folder"
    differ=1
fi
for log in "$work"/*.log; do
    if grep -q "$token" "$log" || grep -rq "$token" "$work"/results-*; then
        echo "the teacher's secret reached the results or the terminal"
        differ=1
        break
    fi
done
rm -f "$secret"
exit "$differ"
