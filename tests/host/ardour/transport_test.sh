#!/usr/bin/env bash
# CTest entry: the plug-in's sequencer through a song's tempo or meter changes
# in Ardour, played and bounced (transport.lua), judged against Ardour's own
# grid (check_transport.py). The run's files stay in OUT for the comparison
# of formats.
#   transport_test.sh LV2|VST3 <bundle folder> <plug-in URI or -> tempo|meter <OUT folder>
# Each attempt runs in a fresh folder with a timeout; one that leaves its
# files unwritten (a timeout, or Ardour aborting before it finished) is tried
# once more. The files are judged, not Ardour's exit status.
set -uo pipefail
FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri}; SONG=${4:?song}; OUT=${5:?out folder}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/ardour.sh"
vorn_ardour_check || exit 1
BUNDLE=$(cd "$BUNDLE" && pwd)
VORN_ARDOUR_TIMEOUT=${VORN_ARDOUR_TIMEOUT:-150}
REGISTRY=$(cd "$HERE/../../data" && pwd)/registry.tsv

log=$(mktemp)
trap 'rm -f "$log"' EXIT
rm -rf "$OUT"

attempt() {
    local work
    work=$(mktemp -d)
    vorn_ardour_home "$work" "$FORMAT" "$BUNDLE" "$URI" "$work/ardour.log"
    cp "$HERE/tap.lua" "$work/home/.config/ardour7/scripts/"
    vorn_ardour_run "$work" "$FORMAT" transport.lua "$work/ardour.log" SONG="$SONG" REGISTRY="$REGISTRY"
    echo "Ardour ($FORMAT, $SONG) ended with status $?" >>"$work/ardour.log"
    cat "$work/ardour.log" >>"$log"
    if grep -q '^DONE' "$work/ardour.log" && [ -s "$work/out/bounce.wav" ] && [ -s "$work/out/audio.f32" ]; then
        mkdir -p "$(dirname "$OUT")"
        cp -r "$work/out" "$OUT"
    fi
    rm -rf "$work"
}

attempt
if [ ! -d "$OUT" ]; then
    echo "no complete run from Ardour ($FORMAT, $SONG); trying once more" >>"$log"
    attempt
fi
if [ ! -d "$OUT" ]; then
    cat "$log"
    echo "no complete run from Ardour ($FORMAT, $SONG)" >&2
    exit 1
fi
grep -E '^(played|parameters|captured|run_export)' "$log"
python3 "$HERE/check_transport.py" run "$OUT" || { cat "$log"; exit 1; }
