#!/usr/bin/env bash
# CTest entry: renders through Ardour in one format, keeps the WAV at OUT for
# the comparison of formats, and judges it.
#   render_test.sh LV2|VST3 <bundle folder> <plug-in URI or -> <out.wav> [notes|sequencer|twice]
# notes: the test sequence plays the instrument. sequencer: the plug-in's own
# sequencer plays a drum sound's pattern on the host's clock, and its hits
# must fall on the host's grid of 16ths. twice: the default sound, whose
# oscillators drift at random, exported twice from one project: both exports
# must be the same, sample for sample (the host activates the plug-in again
# for each).
set -uo pipefail
FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri}; OUT=${4:?out.wav}; KIND=${5:-notes}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/ardour.sh"
vorn_ardour_check || exit 1

mkdir -p "$(dirname "$OUT")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

probe=""
[ "$FORMAT" = LV2 ] && [ "$KIND" = notes ] && probe="f_cutoff,ae_a,eq_lo_gain,o1_cents,master"
sequencer=0 preset="" exports=1
[ "$KIND" = sequencer ] && sequencer=1 preset=Rimshot
[ "$KIND" = twice ] && exports=2

if ! VORN_PROBE_IDS=$probe VORN_SEQUENCER=$sequencer VORN_PRESET=$preset VORN_EXPORTS=$exports \
        "$HERE/render.sh" "$FORMAT" "$BUNDLE" "$URI" "$OUT" "$log"; then
    cat "$log"
    exit 1
fi
status=0
if [ "$KIND" = sequencer ]; then
    python3 "$HERE/check_render.py" grid "$OUT" || status=1
elif [ "$KIND" = twice ]; then
    python3 "$HERE/check_render.py" level "$OUT" || status=1
    python3 "$HERE/check_render.py" same "$OUT" "${OUT%.wav}-again.wav" || status=1
else
    python3 "$HERE/check_render.py" level "$OUT" || status=1
fi
if [ "$FORMAT" = LV2 ] && [ -n "$probe" ]; then
    python3 "$HERE/check_render.py" descriptors "$log" || status=1
fi
[ $status -eq 0 ] || { rm -f "$OUT"; cat "$log"; }
exit $status
