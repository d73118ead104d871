#!/usr/bin/env bash
# Proves, for every program that EXPECTED.md marks passed, that the student's
# source does what the built program does: each compiled with gcc, both run on
# the same inputs on a pipe, standard output compared byte for byte with cmp,
# and standard error and the exit status compared too. A difference is
# printed with its input, and the script then exits 1.
#
#   bench/class-of-thirty/prove-right.sh build/default/bin
set -u

bin=${1:?usage: prove-right.sh FOLDER_OF_THE_BUILT_PROGRAMS}
class=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs, one a line, as printf formats. Integers for the programs that
# read with "%d" (a decimal there leaves the second number unread, whose
# value nothing fixes); for the others decimals, exponents, negatives and
# zero. Every one is a case whose output is fixed to the byte.
inputs_of() {
    case $1 in
    product) cat <<'IN'
6\n7\n
-3 4\n
0\n123\n
-8\n-9\n
65536\n65536\n
2147483647\n2\n
-2147483648\n-1\n
 \t\n12\n\n-5\n
46341\n46341\n
IN
    ;;
    squared|squared-wide) cat <<'IN'
5\n
-4\n
0\n
65536\n
46341\n
123456\n
7 8 9\n
-2147483647\n
IN
    ;;
    fahrenheit|fahrenheit-short) cat <<'IN'
100\n
-40\n
37\n
0\n
-273.15\n
1e2\n
36.6\n
-17.5\n
0.1\n
12345.6789\n
98.6\n
-0.5\n
IN
    ;;
    circle|circle-short) cat <<'IN'
1\n
2\n
10\n
123.456\n
-3\n
0\n
35191.402\n
0.5\n
9.99\n
-0.25\n
2.5e3\n
1234567.89\n
IN
    ;;
    greeting) printf '%s\n' '' 'x\n' ;;
    esac
}

# run PROGRAM INPUT PREFIX: the program's stdout, stderr and status in PREFIX.*,
# bounded in time so that a program that waits cannot hold the proof.
run() {
    # shellcheck disable=SC2059 # the input is a printf format: its escapes are wanted
    printf -- "$2" | timeout 10 "$1" >"$3.out" 2>"$3.err"
    echo $? >"$3.status"
}

# The cells marked passed: "student<TAB>program" from the table's rows.
cells() {
    awk -F'|' '
        /^\| *student *\|/ { for (i = 3; i < NF; i++) { p = $i; gsub(/^ +| +$/, "", p); program[i] = p } next }
        /^\|[- |]+\|$/ { next }
        /^\|/ && length(program) {
            s = $2; gsub(/^ +| +$/, "", s)
            for (i = 3; i < NF; i++) if ($i ~ /^ *passed/) print s "\t" program[i]
        }' "$class/EXPECTED.md"
}

proved=0 differing=0 runs=0
while IFS=$'\t' read -r student program; do
    source="$class/$student/$program.c"
    built="$work/built"
    if ! gcc -O2 -o "$built" "$source" -lm 2>"$work/compile.log"; then
        echo "DIFFERS  $student/$program.c: does not compile"
        sed 's/^/    /' "$work/compile.log"
        differing=$((differing + 1))
        continue
    fi
    same=1 count=0
    while IFS= read -r input; do
        run "$bin/$program" "$input" "$work/theirs"
        run "$built" "$input" "$work/student"
        count=$((count + 1))
        for part in out err status; do
            if ! cmp -s "$work/theirs.$part" "$work/student.$part"; then
                same=0
                echo "DIFFERS  $student/$program.c on input '$input' ($part):"
                cmp "$work/theirs.$part" "$work/student.$part" 2>&1 | sed "s|$work/||g; s/^/    /"
                echo "    expected, byte by byte:"
                head -c 400 "$work/theirs.$part" | od -An -c -w400
                echo "    came:"
                head -c 400 "$work/student.$part" | od -An -c -w400
                break
            fi
        done
        [ $same = 1 ] || break
    done < <(inputs_of "$program")
    runs=$((runs + count))
    if [ $same = 1 ]; then
        echo "same     $student/$program.c ($count inputs)"
        proved=$((proved + 1))
    else
        differing=$((differing + 1))
    fi
done < <(cells)

echo "$proved of $((proved + differing)) programs marked passed do what $bin does ($runs runs of each side), $differing differ"
[ $differing = 0 ] && [ $proved -gt 0 ]
