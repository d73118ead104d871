#!/usr/bin/env bash
# stress-wine.sh [RUNS] [BUILD]
# Runs test cases of the Windows build under Wine the way CI does, over and
# over, to show that Wine starts reliably: a fresh prefix, made as the build
# makes it; then rounds of: the tests listed as the build lists them, Wine
# started as the test run starts it, four test cases at once right after
# that start (a minute at most each), and Wine stopped again. Prints
# "N passed, N failed" and ends with status 1 if any run failed; the logs of
# failed runs are kept, and their folder named. RUNS is the number of test
# cases in all (default 5000, about two hours; 400 take ten minutes), BUILD
# the windows build tree (default build/windows); the cases come from it.
set -uo pipefail
if [[ ${1:-} == -* ]]; then
    echo "usage: $0 [RUNS] [BUILD]   (after cmake --build --preset windows)" >&2
    exit 2
fi
cd "$(dirname "$0")/../.."
runs=${1:-5000}
build=${2:-build/windows}
here=tests/windows

export WINEPREFIX
WINEPREFIX=$(mktemp -d)/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
sh "$here/make-prefix.sh" wine wineserver || exit 1

# One case of each kind: over pipes, on a console, with a large product, and
# one that writes to a pipe without a reader.
cases=(
    "conventions_test Programs/PromptOnPipe.EachPromptIsShownBeforeTheProgramWaits/product_OverPipes"
    "conventions_test Programs/PromptOnTerminal.EachPromptIsShownBeforeTheProgramWaits/squared_OnTerminal"
    "product_test Inputs/ProductDialogue.WritesExactlyTheExpectedBytes/LargestTimesTwoWrapsToMinusTwo"
    "conventions_test Programs/FailedWrite.EndsWithStatusOneAndSaysWhy/greeting_ToPipeWithoutReader"
)
logs=$(dirname "$WINEPREFIX")/logs
mkdir -p "$logs" "$logs/failed"

passed=0
failed=0
started=$SECONDS
for ((round = 0; passed + failed < runs; ++round)); do
    # As at the end of the build, whose listing of the tests leaves a Wine
    # server running for a few seconds.
    wine "$build/tests/conventions_test.exe" --gtest_list_tests </dev/null >/dev/null 2>&1 ||
        echo "round $round: listing the tests failed" >&2
    if ! timeout 120 sh "$here/start-wine.sh" wineserver wine "$build/bin/greeting.exe"; then
        echo "round $round: Wine did not start" >&2
    fi
    pids=()
    for i in "${!cases[@]}"; do
        read -r executable filter <<<"${cases[i]}"
        timeout 60 wine "$build/tests/$executable.exe" "--gtest_filter=$filter" </dev/null >"$logs/$i.out" 2>"$logs/$i.err" &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        status=0
        wait "${pids[i]}" || status=$?
        if ((status == 0)) && grep -q '^\[  PASSED  \] 1 test' "$logs/$i.out"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "round $round: ${cases[i]} failed with status $status, $(wc -c <"$logs/$i.out") bytes of output:" >&2
            cat "$logs/$i.out" "$logs/$i.err" >&2
            cp "$logs/$i.out" "$logs/failed/$round-$i.out"
            cp "$logs/$i.err" "$logs/failed/$round-$i.err"
        fi
    done
    wineserver -k 2>/dev/null
    wineserver -w
    if ((round % 25 == 0)); then
        echo "$((passed + failed)) runs, $failed failed, $((SECONDS - started)) s" >&2
    fi
done
wineserver -k 2>/dev/null
if ((failed == 0)); then
    rm -rf "$(dirname "$WINEPREFIX")"
else
    echo "the failed runs' logs are in $logs/failed" >&2
fi
echo "$passed passed, $failed failed"
((failed == 0))
