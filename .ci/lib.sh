# The machinery of .ci/run, sourced by it and by .ci/controls, which holds
# each piece of it to failing where it must.
#
# Steps: step NAME AFTER WEIGHT COMMAND [ARG...] declares one, to run once
# the steps named in AFTER (separated by ",", none if empty) have passed,
# taking WEIGHT of the machine's cores; run_steps CORES runs them all, as
# many at once as the cores hold, each in a shell of its own that stops at
# its first error (bash -euo pipefail, whatever this one is set to), in
# the source tree, with no standard input, its output in a log. As each
# ends it prints a heading and its result with its time, and its whole log
# if it failed; a step whose steps before it failed does not run, and says
# so. finish prints the table of every step in the order declared, its
# result and seconds, then "CI passed|CI FAILED in N s", and returns 1 if
# any step failed, did not run or none was declared.

step_names=()
step_after=()
step_weights=()
step_commands=()
step_statuses=()
step_seconds=()

step() {
    local name=$1 after=$2 weight=$3
    shift 3
    step_names+=("$name")
    step_after+=("$after")
    step_weights+=("$weight")
    step_commands+=("$(printf '%q ' "$@")")
    step_statuses+=("waiting")
    step_seconds+=(0)
}

# The number of the step named NAME, or nothing.
step_number() {
    local i
    for i in "${!step_names[@]}"; do
        if [[ ${step_names[i]} == "$1" ]]; then
            echo "$i"
            return
        fi
    done
}

# Whether the steps that step I waits for have all passed (0), one has
# failed or did not run (1), or one still has to (2).
after_state() {
    local i=$1 name number state=0
    IFS=, read -r -a names <<<"${step_after[i]}"
    for name in "${names[@]}"; do
        [[ -n $name ]] || continue
        number=$(step_number "$name")
        if [[ -z $number ]]; then
            echo "step ${step_names[i]} waits for $name, which is no step" >&2
            return 1
        fi
        case ${step_statuses[number]} in
        0) ;;
        waiting | running) state=2 ;;
        *) return 1 ;;
        esac
    done
    return "$state"
}

run_steps() {
    local cores=$1 logs
    logs=$(mktemp -d)
    declare -A running=() started=()
    local free=$cores i pid status
    while :; do
        local progress=0
        for i in "${!step_names[@]}"; do
            [[ ${step_statuses[i]} == waiting ]] || continue
            local state=0
            after_state "$i" || state=$?
            if ((state == 1)); then
                step_statuses[i]="not run"
                printf '\n=== %d. %s: NOT RUN, a step it waits for did not pass\n' "$((i + 1))" "${step_names[i]}"
                progress=1
                continue
            fi
            local weight=${step_weights[i]}
            ((weight > cores)) && weight=$cores
            if ((state == 0 && weight <= free)); then
                (cd "$source_root" && exec bash -euo pipefail -c "${step_commands[i]}") \
                    </dev/null >"$logs/step-$i.log" 2>&1 &
                running[$!]=$i
                started[$i]=$SECONDS
                step_statuses[i]=running
                free=$((free - weight))
                progress=1
            fi
        done
        if ((${#running[@]} == 0)); then
            ((progress)) || break
            continue
        fi
        # The next step to end.
        status=0
        wait -n -p pid "${!running[@]}" || status=$?
        i=${running[$pid]}
        unset "running[$pid]"
        local weight=${step_weights[i]}
        ((weight > cores)) && weight=$cores
        free=$((free + weight))
        step_statuses[i]=$status
        step_seconds[i]=$((SECONDS - started[$i]))
        printf '\n=== %d. %s\n' "$((i + 1))" "${step_names[i]}"
        if ((status == 0)); then
            printf 'passed in %d s (%d lines of output)\n' "${step_seconds[i]}" "$(wc -l <"$logs/step-$i.log")"
        else
            cat "$logs/step-$i.log"
            printf '\n=== %d. %s: FAILED with status %d after %d s\n' "$((i + 1))" "${step_names[i]}" "$status" \
                "${step_seconds[i]}"
        fi
    done
}

finish() {
    local failed=0 i result
    printf '\n=== CI: every step\n'
    printf '%-3s %-58s %-12s %6s\n' '' step result seconds
    for i in "${!step_names[@]}"; do
        result=passed
        if [[ ${step_statuses[i]} != 0 ]]; then
            case ${step_statuses[i]} in
            "not run" | waiting | running) result="NOT RUN" ;;
            *) result="FAILED (${step_statuses[i]})" ;;
            esac
            failed=1
        fi
        printf '%-3s %-58s %-12s %6d\n' "$((i + 1))." "${step_names[i]}" "$result" "${step_seconds[i]}"
    done
    if ((${#step_names[@]} == 0)); then
        failed=1
    fi
    printf '%s in %d s\n' "$( ((failed)) && echo "CI FAILED" || echo "CI passed")" "$SECONDS"
    return "$failed"
}

# held_to_its_run WORKFLOW LOG: a workflow's log says that it ran tests,
# none failed, and it skipped exactly what .ci/expected-skips lists for it.
held_to_its_run() {
    local workflow=$1 log=$2
    if ! grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$log"; then
        echo "the $workflow workflow ran no tests, or one failed"
        return 1
    fi
    local skipped expected
    skipped=$(sed -En 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log" | sort)
    expected=$(awk -v w="$workflow" '$1 == w { print $2 }' "$source_root/.ci/expected-skips" | sort)
    if ! diff -u <(echo "$expected") <(echo "$skipped"); then
        echo "the $workflow workflow did not skip what .ci/expected-skips says (- expected, + skipped)"
        return 1
    fi
    echo "$workflow: tests passed; skipped $(wc -w <<<"$skipped"), as expected"
}

# enough_workflows N: the listing of the presets found them all.
enough_workflows() {
    if (($1 < 9)); then
        echo "only $1 workflows ran for this host"
        return 1
    fi
    echo "$1 workflows ran"
}

# launched_by_valgrind CACHE: the memcheck build runs its programs behind
# valgrind.
launched_by_valgrind() {
    grep -q '^PROGRAM_LAUNCHER:[A-Z]*=valgrind;' "$1" ||
        { echo "the memcheck workflow ran its programs without valgrind"; return 1; }
}

# stripped SHIPPED BUILT NM: a shipped program has no symbols, its build
# has some, and it is smaller.
stripped() {
    local shipped=$1 built=$2 nm=$3
    [[ -f $built ]] || { echo "$built: no such program in the build"; return 1; }
    if [[ -n $("$nm" "$shipped" 2>/dev/null) ]] || [[ -z $("$nm" "$built" 2>/dev/null) ]]; then
        echo "$(basename "$shipped") is not stripped in its package, or $built has no symbols to strip"
        return 1
    fi
    local size built_size
    size=$(stat -c %s "$shipped")
    built_size=$(stat -c %s "$built")
    ((size < built_size)) || { echo "$(basename "$shipped"): $size bytes shipped, $built_size built"; return 1; }
}
