#!/usr/bin/env bash
# Renders the test sequence through Ardour 7's headless Lua host (Debian package
# "ardour") into a WAV file.
#   render.sh LV2  <bundle folder> <plug-in URI> <out.wav> [log]
#   render.sh VST3 <bundle folder> -             <out.wav> [log]
# VORN_PRESET chooses a factory preset first; VORN_SEQUENCER=1 switches the
# plug-in's sequencer on and sends no notes; VORN_EXPORTS=2 exports the range
# a second time into <out>-again.wav. Each attempt runs in a fresh
# temporary folder. The export has been seen to hang now and then: an attempt
# that times out is retried once (its file discarded), and only then. Ardour
# sometimes aborts while closing the session after a finished export, so the
# render is judged by its WAV, not by Ardour's exit status; an attempt that
# ended before the second of two exports (Ardour, asked for two, crashes now
# and then between them) is retried, twice at most.
set -uo pipefail

FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri or -}; OUT=${4:?out.wav}; LOG=${5:-/dev/stderr}
source "$(dirname "$0")/ardour.sh"
vorn_ardour_check || exit 1
BUNDLE=$(cd "$BUNDLE" && pwd)
rm -f "$OUT" "${OUT%.wav}-again.wav"

attempt() {
    local work status
    work=$(mktemp -d)
    vorn_ardour_home "$work" "$FORMAT" "$BUNDLE" "$URI" "$LOG"
    vorn_ardour_run "$work" "$FORMAT" render.lua "$LOG" PROBE_IDS="${VORN_PROBE_IDS:-}" \
        SEQUENCER="${VORN_SEQUENCER:-0}" PRESET="${VORN_PRESET:-}" EXPORTS="${VORN_EXPORTS:-1}"
    status=$?
    # A timed-out export may have left half a file: it does not count.
    if [ $status -ne 124 ] && [ -s "$work/out/render.wav" ]; then
        cp "$work/out/render.wav" "$OUT"
        [ -s "$work/out/render-again.wav" ] && cp "$work/out/render-again.wav" "${OUT%.wav}-again.wav"
    fi
    rm -rf "$work"
    return $status
}

attempt
status=$?
if [ $status -eq 124 ]; then
    echo "Ardour timed out after ${VORN_ARDOUR_TIMEOUT} s; trying once more" >>"$LOG"
    attempt
else
    for retry in 1 2; do
        [ "${VORN_EXPORTS:-1}" = 2 ] && [ ! -s "${OUT%.wav}-again.wav" ] || break
        echo "Ardour ended (status $status) before the second export; trying again" >>"$LOG"
        attempt
        status=$?
    done
fi

if [ ! -s "$OUT" ]; then
    echo "no render from Ardour ($FORMAT)" >&2
    exit 1
fi
