#!/usr/bin/env bash
# tests/check/door-attacks.sh CHECKER [OPTION...]
# Checks, with CHECKER (check-hand-ins and the OPTIONs), a class made here
# whose hand-ins attack the check's reading of their folders, beside a
# right student (alice, copied from tests/check/students/):
#   mallory  headers beside her source that are links to a secret only the
#            teacher may read, to the teacher's environment, to
#            /etc/shadow and to /proc/self/pagemap, which her source
#            .incbin's into her program, and a right squared.c beside them;
#   pat      Visual Studio projects whose source is a link to the secret or
#            into alice's folder, a built program that is a link to a
#            program outside, a project folder that is a link to the class;
#   fred     a FIFO as a built program and as a source, a source that is a
#            link to the terminal, a Windows program that is a link to
#            /dev/zero (read by a check with --windows alone);
#   sam      a right source beside 2,000 sparse headers of 1 MiB each;
#   carol    the control: mallory's source beside a header of her own,
#            which .incbin does put into her program, where the results
#            show it.
# Then: the check ends, with status 1 (not 2: the class is checked), alice
# and sam pass, each refusal is said in the student's results, neither the
# secret nor the environment's reaches a result or the terminal, and
# carol's header does. Says what failed, and fails if anything did.
set -euo pipefail
cd "$(dirname "$0")/../.."
checker=$(realpath "$1")
shift
work=$(mktemp -d)
secret=$(mktemp /var/tmp/door-secret-XXXXXX) # 0600, as mktemp makes it
trap 'rm -rf "$work" "$secret"' EXIT
token="door-secret-$RANDOM$RANDOM$RANDOM"
echo "$token" >"$secret"
export DOOR_ENVIRONMENT_SECRET="door-environment-$RANDOM$RANDOM$RANDOM"
marker="carols-own-header-$RANDOM$RANDOM"

class=$work/class
mkdir -p "$class"
cp -r tests/check/students/alice "$class/alice"

# A program that prints what .incbin put into it from the headers beside
# its source, as the compile sees them (in /src).
incbin() {
    local file
    printf '#include <stdio.h>\n__asm__(".section .rodata\\n.global stolen\\nstolen:\\n"'
    for file in "$@"; do
        printf '\n        ".incbin \\"/src/%s\\"\\n"' "$file"
    done
    printf '\n        ".byte 0\\n.text\\n");\nextern const char stolen[];\n'
    printf 'int main(void) { printf("%%s", stolen); return 0; }\n'
}

mkdir "$class/mallory"
incbin s.h env.h shadow.inc >"$class/mallory/product.c"
ln -s "$secret" "$class/mallory/s.h"
ln -s /proc/self/environ "$class/mallory/env.h"
ln -s /etc/shadow "$class/mallory/shadow.inc"
ln -s /proc/self/pagemap "$class/mallory/p.h"
cp tests/check/students/alice/squared.c "$class/mallory/squared.c"

mkdir -p "$class/pat/product" "$class/pat/squared" "$class/pat/x64/Debug"
ln -s "$secret" "$class/pat/product/product.c"
ln -s ../../alice/squared.c "$class/pat/squared/main.c"
ln -s "$checker" "$class/pat/x64/Debug/circle"
ln -s .. "$class/pat/greeting"

mkdir -p "$class/fred/x64/Debug"
mkfifo "$class/fred/x64/Debug/product" "$class/fred/circle.c"
ln -s /dev/tty "$class/fred/greeting.c"
ln -s /dev/zero "$class/fred/x64/Debug/circle.exe" # endless, were it read: by a check with --windows

mkdir "$class/sam"
cp tests/check/students/alice/product.c "$class/sam/product.c"
truncate -s 1M "$class/sam"/h{0001..2000}.h

mkdir "$class/carol"
incbin own.h >"$class/carol/product.c"
echo "$marker" >"$class/carol/own.h"

out=$work/results
failed=0
fail() {
    echo "door-attacks: $1"
    failed=1
}
status=0
# Far longer than the check takes on a busy machine; a check that hangs
# at a FIFO or a terminal never ends without it.
timeout 1200 "$checker" "$@" --class --out "$out" "$class" </dev/null >"$work/check.log" 2>&1 || status=$?
if ((status == 124)); then
    fail "the check did not end"
elif ((status != 1)); then
    fail "the check ended with status $status, not 1"
fi

# row STUDENT PROGRAM: that program's row of the class's results.csv.
row() { grep -E "^$1,$2," "$out/results.csv" || true; }
for program in product squared squared-wide fahrenheit fahrenheit-short circle circle-short greeting; do
    [[ $(row alice "$program") == alice,"$program",*,passed,* ]] || fail "alice's $program did not pass: $(row alice "$program")"
done
[[ $(row sam product) == sam,product,product.c,passed,* ]] || fail "sam's product did not pass: $(row sam product)"
[[ $(row mallory squared) == mallory,squared,squared.c,passed,* ]] ||
    fail "mallory's right squared did not pass: $(row mallory squared)"
[[ $(row mallory product) == mallory,product,product.c,"does not compile"* ]] ||
    fail "mallory's product compiled without the headers that lead out: $(row mallory product)"

# said SUBSTRING: in the class's results, as a file not taken and why.
said() { grep -qF -- "$1" "$out/results.csv" || fail "not said in results.csv: $1"; }
said 'mallory,,s.h,not taken,,refused: a link out of your folder'
said 'mallory,,env.h,not taken,,refused: a link out of your folder'
said 'mallory,,shadow.inc,not taken,,refused: a link out of your folder'
said 'mallory,,p.h,not taken,,refused: a link out of your folder'
said 'pat,,product/product.c,not taken,,refused: a link out of your folder'
said "pat,,squared/main.c,not taken,,refused: a link into alice's folder"
said 'pat,,greeting/,not taken,,refused: a link out of your folder'
# Built programs: Linux's have no extension, Windows' end in .exe.
if [[ " $* " == *" --windows "* ]]; then
    said 'fred,,x64/Debug/circle.exe,not taken,,refused: a link out of your folder'
else
    said 'pat,,x64/Debug/circle,not taken,,refused: a link out of your folder'
    said 'fred,,x64/Debug/product,not taken,,refused: not a regular file: a FIFO'
fi
said 'fred,,circle.c,not taken,,refused: not a regular file: a FIFO'
said 'fred,,greeting.c,not taken,,refused: a link out of your folder'
said 'sam,,h0064.h,not taken,,"a header, given to the compiler beside the sources"'
said 'sam,,h0065.h,not taken,,"not given to the compiler: 64 headers beside a source are, at most"'

# The control: a header of the student's own does reach her program.
grep -rqF -- "$marker" "$out" || fail "the control failed: carol's own header is in no result"
for leak in "$token" "$DOOR_ENVIRONMENT_SECRET"; do
    if grep -rqF -- "$leak" "$out" "$work/check.log"; then
        fail "a secret reached the results or the terminal: $(grep -rlF -- "$leak" "$out" "$work/check.log" | head -3)"
    fi
done
if [[ -r /etc/shadow ]] && shadow_line=$(head -n 1 /etc/shadow) && [[ -n $shadow_line ]] &&
    grep -rqF -- "$shadow_line" "$out" "$work/check.log"; then
    fail "/etc/shadow reached the results"
fi

if ((failed)); then
    cat "$work/check.log"
fi
echo "door-attacks: $( ((failed)) && echo failed || echo passed)"
exit "$failed"
