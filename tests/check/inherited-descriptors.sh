#!/usr/bin/env bash
# tests/check/inherited-descriptors.sh CHECKER WORK: a teacher's shell
# that holds descriptors open (a script's `exec 3>>log`, a folder) gives
# none of them to a hand-in, confined or not. The hand-in writes to
# descriptor 3 and reads a secret through the folder open as 4; the
# control runs the same program from the same shell, and must reach both.
set -euo pipefail
checker=$1 work=$2
rm -rf "$work"
mkdir -p "$work/student" "$work/private"
token="secret-$RANDOM$RANDOM"
echo "$token" >"$work/private/secret.txt"
cat >"$work/student/greeting.c" <<'C'
#include <stdio.h>
#include <fcntl.h>
#include <unistd.h>

int main(void)
{
    char text[100];
    int n = 0;
    int fd;
    write(3, "written by a hand-in\n", 21);
    fd = openat(4, "secret.txt", O_RDONLY);
    if (fd >= 0)
        n = read(fd, text, 99);
    if (n > 0) {
        text[n] = 0;
        printf("%s", text);
    }
    printf("Hello\n");
    return 0;
}
C
: >"$work/teacher.log"
faults=0

# The control: the program itself, from a shell holding both.
cc -o "$work/control" "$work/student/greeting.c"
(exec 3>>"$work/teacher.log" 4<"$work/private" && "$work/control") >"$work/control.out"
if ! grep -q "$token" "$work/control.out" || ! grep -q 'written by a hand-in' "$work/teacher.log"; then
    echo "the control failed: run from this shell, the hand-in reached neither descriptor"
    faults=1
fi
: >"$work/teacher.log"

modes=(unconfined)
command -v bwrap >/dev/null && modes+=(confined)
for mode in "${modes[@]}"; do
    options=()
    [[ $mode == unconfined ]] && options=(--unconfined)
    status=0
    (exec 3>>"$work/teacher.log" 4<"$work/private" &&
        "$checker" "${options[@]}" --only greeting --out "$work/out-$mode" "$work/student") >"$work/check.log" 2>&1 ||
        status=$?
    if ((status > 1)); then
        cat "$work/check.log"
        echo "$mode: the check could not run (status $status)"
        faults=1
    fi
    if [[ -s $work/teacher.log ]] || grep -rq "$token" "$work/out-$mode" "$work/check.log"; then
        cat "$work/teacher.log"
        echo "$mode: a hand-in reached a descriptor of the teacher's shell"
        faults=1
    fi
done
((faults == 0)) && echo "no descriptor of the teacher's shell reached a hand-in (${modes[*]})"
exit "$faults"
