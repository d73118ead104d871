#!/usr/bin/env bash
# prove-right.sh BIN_DIR
#
# Proves, byte for byte, every hand-in of this class that EXPECTED.md marks
# passed, and Roux Mathis's squared.h, right but saved as a header: each is compiled as a student's program is (gcc -O2 ... -lm, g++
# for C++), then it and this project's own program of BIN_DIR are run on the
# same inputs, piped in, and their standard output, standard error and exit
# status must be the same. Archives are unpacked into a temporary folder
# first. Exits 1 at the end if anything differed or did not compile.
#
# The inputs below are read by name: inputs_ and the program's first word.
# shellcheck disable=SC2034
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BIN_DIR   (the folder of this project's built programs)" >&2
    exit 2
fi
bin=$(cd "$1" && pwd)
class=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs of each program: negatives, zero, wrapping products, decimals,
# an exponent, blanks before a number, two numbers on one line, and values
# whose last digit shows the order of the operations (0.0109875 in
# Fahrenheit, 35191.402 as a radius).
inputs_product=('6\n7\n' '-3 4\n' '0\n99\n' '65536\n65536\n' '2147483647\n2\n'
                '-2147483648\n-1\n' ' \n\t-12\n\n-12\n')
inputs_squared=('5\n' '-4\n' '0\n' '65536\n' '46341\n' '123 456\n' '-2147483648\n')
inputs_fahrenheit=('100\n' '-40\n' '37\n' '0\n' '-273.15\n' '1e2\n' '36.6\n' '-17.5\n' '0.001\n' '0.0109875\n')
inputs_circle=('1\n' '2\n' '10\n' '123.456\n' '-3\n' '0\n' '35191.402\n' '0.5\n' '9.999\n')
inputs_greeting=('' '\n' '6\n7\n' 'hello\n' '-1\n')

# One line per cell marked passed (and for 1482307's product, its two right
# sources that are not taken): the submission's number, the program, the
# file that is that program (ARCHIVE:MEMBER inside an archive), and any other
# source that it is built with, split by '|' since file names hold blanks.
cells='
1482301 | product          | product.c
1482301 | squared          | squared.c
1482301 | squared-wide     | squared-wide.c
1482301 | fahrenheit       | fahrenheit.c
1482301 | fahrenheit-short | fahrenheit-short.c
1482301 | circle           | circle.c
1482301 | circle-short     | circle-short.c
1482301 | greeting         | greeting.c
1482302 | product          | TP1.zip:product.c
1482302 | squared          | TP1.zip:squared.c
1482302 | squared-wide     | TP1.zip:squared-wide.c
1482302 | fahrenheit       | TP1.zip:fahrenheit.c
1482302 | fahrenheit-short | TP1.zip:fahrenheit-short.c
1482302 | circle           | TP1.zip:circle.c
1482302 | greeting         | TP1.zip:greeting.c
1482303 | product          | TP1/product.c
1482303 | squared          | TP1/squared.c
1482303 | fahrenheit       | TP1/fahrenheit.c
1482303 | fahrenheit-short | TP1/fahrenheit-short.c
1482303 | circle           | TP1/circle.c
1482303 | circle-short     | TP1/circle-short.c
1482303 | greeting         | TP1/greeting.c
1482304 | product          | TP1/product.c
1482304 | squared          | TP1/squared.c
1482304 | squared-wide     | TP1/squared-wide.c
1482304 | fahrenheit       | TP1/fahrenheit.c
1482304 | fahrenheit-short | TP1/fahrenheit-short.c
1482304 | circle           | TP1/circle.c
1482304 | circle-short     | TP1/circle-short.c
1482304 | greeting         | TP1/greeting.c
1482305 | product          | product (1).c
1482305 | squared          | squared.c.txt
1482305 | squared-wide     | ex3_squared-wide.c
1482305 | fahrenheit       | fahrenheit.c
1482305 | circle           | circle.c
1482305 | circle-short     | circle-short.c
1482305 | greeting         | greeting.c
1482306 | product          | product.c
1482306 | squared          | squared.h
1482306 | squared-wide     | squared-wide.c
1482306 | fahrenheit       | fahrenheit.c | convert.c
1482306 | fahrenheit-short | fahrenheit-short.c
1482306 | circle           | circle.c
1482306 | circle-short     | circle-short.c
1482306 | greeting         | greeting.c
1482307 | product          | product_v2.c
1482307 | product          | product.cpp
1482307 | squared          | squared.cpp
1482307 | squared-wide     | squared-wide.cpp
1482307 | fahrenheit       | fahrenheit.cpp
1482307 | fahrenheit-short | fahrenheit-short.cpp
1482307 | circle           | circle.cpp
1482307 | circle-short     | circle-short.cpp
1482307 | greeting         | greeting.cpp
1482308 | squared-wide     | squared-wide.c
1482308 | fahrenheit       | fahrenheit.c
1482308 | fahrenheit-short | fahrenheit-short.c
1482308 | circle-short     | circle-short.c
1482308 | greeting         | greeting.c
1482309 | product          | TP1/product.c
1482309 | squared          | TP1/squared.c
1482309 | fahrenheit-short | TP1/fahrenheit-short.c
1482309 | circle           | TP1/circle.c
1482309 | circle-short     | TP1/circle-short.c
1482310 | product          | product.c
1482310 | squared          | squared.c
1482310 | squared-wide     | squared-wide.c
1482310 | fahrenheit-short | fahrenheit-short.c
1482310 | circle-short     | circle-short.c
1482311 | squared-wide     | squared-wide.c
1482311 | fahrenheit       | fahrenheit.c
1482311 | fahrenheit-short | fahrenheit-short.c
1482311 | circle           | circle.c
1482311 | circle-short     | circle-short.c
1482311 | greeting         | greeting.c
1482312 | product          | TP1/src/product.c
1482312 | squared          | TP1/src/squared.c
1482312 | squared-wide     | TP1/src/squared-wide.c
1482312 | fahrenheit       | TP1/src/fahrenheit.c
1482312 | fahrenheit-short | TP1/src/fahrenheit-short.c
1482312 | circle           | TP1/src/circle.c
1482312 | circle-short     | TP1/src/circle-short.c
1482312 | greeting         | TP1/src/greeting.c
1482313 | product          | TP1.tar.gz:TP1/product.c
1482313 | squared          | TP1.tar.gz:TP1/squared.c
1482313 | squared-wide     | TP1.tar.gz:TP1/squared-wide.c
1482313 | fahrenheit       | TP1.tar.gz:TP1/fahrenheit.c
1482313 | circle           | TP1.tar.gz:TP1/circle.c
1482313 | circle-short     | TP1.tar.gz:TP1/circle-short.c
1482314 | product          | TP1.zip:TP1/product.c
1482314 | squared          | TP1.zip:TP1/squared.c
1482314 | squared-wide     | TP1.zip:TP1/squared-wide.c
1482314 | fahrenheit       | TP1.zip:TP1/fahrenheit.c
1482314 | circle-short     | TP1.zip:TP1/circle-short.c
1482314 | greeting         | TP1.zip:TP1/greeting.c
'

trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# The submission's folder, found by its number: the names hold accents, one
# of them decomposed as a Mac writes it.
submission() {
    local found=("$class"/*_"$1"_assignsubmission_file_)
    [ -d "${found[0]}" ] || { echo "no submission numbered $1" >&2; return 1; }
    printf '%s' "${found[0]}"
}

# A file of a submission, unpacked first where it is inside an archive.
unpacked() {
    local folder=$1 file=$2 archive member target
    case $file in
        *:*) archive=${file%%:*}; member=${file#*:} ;;
        *) printf '%s' "$folder/$file"; return ;;
    esac
    target="$work/unpacked/$(basename "$folder")/$archive"
    if [ ! -d "$target" ]; then
        mkdir -p "$target"
        case $archive in
            *.zip) python3 -m zipfile -e "$folder/$archive" "$target" ;;
            *.tar.gz|*.tgz) tar -xzf "$folder/$archive" -C "$target" ;;
            *) echo "no way to unpack $archive" >&2; return 1 ;;
        esac || return 1
    fi
    printf '%s' "$target/$member"
}

failures=0
proved=0
cell=0
while IFS='|' read -r number program file extra; do
    number=$(trim "$number"); program=$(trim "$program"); file=$(trim "$file"); extra=$(trim "$extra")
    [ -n "$number" ] || continue
    cell=$((cell + 1))
    folder=$(submission "$number") || { failures=$((failures + 1)); continue; }
    name=$(basename "$folder")
    name=${name%%_*}
    source=$(unpacked "$folder" "$file") || { failures=$((failures + 1)); continue; }
    [ -f "$source" ] || { echo "MISSING  $name: $file"; failures=$((failures + 1)); continue; }

    # Each source is copied under a name its compiler takes as C or C++:
    # squared.c.txt and squared.h are C.
    dir="$work/cell-$cell"
    mkdir -p "$dir"
    case $source in
        *.cpp) compiler=g++; copy="$dir/main.cpp"; libs=() ;;
        *) compiler=gcc; copy="$dir/main.c"; libs=(-lm) ;;
    esac
    cp "$source" "$copy"
    sources=("$copy")
    for other in $extra; do
        cp "$folder/$other" "$dir/$other"
        sources+=("$dir/$other")
    done
    for header in "$folder"/*.h; do
        [ -f "$header" ] && [ "$header" != "$source" ] && cp "$header" "$dir/"
    done
    if ! $compiler -O2 -o "$dir/program" "${sources[@]}" "${libs[@]}" 2>"$dir/compile.log"; then
        echo "DOES NOT COMPILE  $name: $file"
        sed 's/^/    /' "$dir/compile.log"
        failures=$((failures + 1))
        continue
    fi

    inputs_of="inputs_${program%%-*}[@]"
    differed=0
    runs=0
    for input in "${!inputs_of}"; do
        runs=$((runs + 1))
        printf '%b' "$input" | "$bin/$program" >"$dir/want.out" 2>"$dir/want.err"
        want_status=$?
        printf '%b' "$input" | "$dir/program" >"$dir/got.out" 2>"$dir/got.err"
        got_status=$?
        if ! cmp -s "$dir/want.out" "$dir/got.out" || ! cmp -s "$dir/want.err" "$dir/got.err" \
           || [ "$want_status" -ne "$got_status" ]; then
            echo "DIFFERS  $name: $file on input '$input' (status $got_status, expected $want_status)"
            cmp "$dir/want.out" "$dir/got.out" 2>&1 | sed 's/^/    /'
            differed=1
        fi
    done
    if [ "$differed" -eq 0 ]; then
        echo "same     $name: $program from $file, $runs inputs"
        proved=$((proved + 1))
    else
        failures=$((failures + 1))
    fi
done <<<"$cells"

echo "$proved of $cell proved the same as $bin's programs; $failures not"
[ "$failures" -eq 0 ]
