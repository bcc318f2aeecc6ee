#!/usr/bin/env bash
# A churn (vorn_lv2_churn, vorn_vst3_churn) in several processes side by
# side, round after round, each under a timeout: a crash or a hang in any of
# them fails. Every other process keeps one instance alive for its whole run.
#
#   churn_test.sh CHURN [ROUNDS] [PROCESSES]
#
# VORN_CHURN_TIMEOUT (seconds, default 90) bounds each process; further
# arguments for the churn (another --bundle, say) come in VORN_CHURN_ARGS.
# Without a display of its own a process gets one that never exists: the
# plug-in's framework would otherwise try ":0", where another test's virtual
# display may come and go and take the process with it.
set -u
churn=$1
rounds=${2:-3} processes=${3:-4}
limit=${VORN_CHURN_TIMEOUT:-90}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

crashes=0 hangs=0
for round in $(seq 1 "$rounds"); do
    pids=()
    for p in $(seq 1 "$processes"); do
        keep=()
        [ $((p % 2)) -eq 0 ] && keep=(--keep)
        mkdir -p "$work/home-$round-$p"
        # shellcheck disable=SC2086
        DISPLAY=${DISPLAY:-:65432} HOME="$work/home-$round-$p" timeout -s KILL "$limit" \
            "$churn" "${keep[@]}" ${VORN_CHURN_ARGS:-} >"$work/out-$round-$p" 2>&1 &
        pids+=($!)
    done
    for p in $(seq 1 "$processes"); do
        status=0
        wait "${pids[$((p - 1))]}" || status=$?
        what=""
        if [ "$status" -eq 137 ]; then
            what="HANG (killed after ${limit} s)"
            hangs=$((hangs + 1))
        elif [ "$status" -ne 0 ]; then
            what="FAILED with status $status"
            crashes=$((crashes + 1))
        fi
        if [ -n "$what" ]; then
            echo "round $round, process $p: $what"
            # A sanitizer's report from its first line, else the end of the output.
            grep -m 1 -A 16 -E "ERROR: [A-Za-z]+Sanitizer|runtime error" "$work/out-$round-$p" \
                || tail -n 20 "$work/out-$round-$p"
        else
            tail -n 1 "$work/out-$round-$p"
        fi
    done
done

echo "$((rounds * processes)) churn processes: $crashes crashed or failed, $hangs hung"
[ "$crashes" -eq 0 ] && [ "$hangs" -eq 0 ]
