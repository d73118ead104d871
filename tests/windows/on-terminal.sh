#!/bin/sh
# on-terminal.sh WINE TEST_EXECUTABLE FILTER
# Runs the cases of a Windows test executable that FILTER names on a
# terminal, where Wine gives it a console as Windows does, and passes only
# if the test's closing summary shows there: a test that lost its console
# to a program's would show nothing after that program's dialogue.
set -eu
log=$(mktemp)
trap 'rm -f "$log"' EXIT
WINE=$1 TEST=$2 FILTER=$3 script -qec '"$WINE" "$TEST" --gtest_color=no --gtest_filter="$FILTER"' /dev/null \
    </dev/null >"$log" 2>&1 || true
# Wine's console draws on a terminal with escape sequences: none, and the
# test had no console of its own to keep.
if ! grep -q "$(printf '\033')\[" "$log"; then
    echo "the test ran without a console: nothing drew on the terminal"
    exit 1
fi
# What the terminal shows, without the console's escape sequences and blanks.
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$log" | tr -d ' \r\n')
# The summary, after at least one console case passed.
case $shown in
*"[OK]"*_OnTerminal*"[PASSED]"*tests.) echo "the summary shows after the console cases" ;;
*)
    echo "no summary shown on the terminal; it showed:"
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$log" | tr -d '\r' | tail -n 20
    exit 1
    ;;
esac
