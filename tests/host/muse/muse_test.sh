#!/usr/bin/env bash
# The plug-in's LV2 in MusE, played on JACK's transport and recorded from
# MusE's master output, judged against MusE's grid (../jack/check_steps.py).
#   muse_test.sh <LV2 bundle folder> <scenario> <OUT folder> [check|report [LATENCY_RUN]]
# Scenarios: ../jack/hostkit.py (const, const140, tempo, start5, tempo5, clip).
# Each attempt runs in a fresh folder (its own home, display and JACK server)
# under a timeout; one that leaves no recording with sound is tried once
# more. The files are judged, not MusE's exit status.
set -uo pipefail
BUNDLE=${1:?bundle folder}; SCEN=${2:?scenario}; OUT=${3:?out folder}; MODE=${4:-check}; LATENCY=${5:-}
HERE=$(cd "$(dirname "$0")" && pwd)
JACK=$(cd "$HERE/../jack" && pwd)
source "$JACK/jackhost.sh"
PY=/usr/bin/python3
BUNDLE=$(cd "$BUNDLE" && pwd)
vorn_jack_check muse MusE "$BUNDLE" || exit 1

attempt() {
    local work=$1
    rm -rf "$work"
    mkdir -p "$work"
    read -r START SECS < <($PY "$HERE/muse_song.py" "$SCEN" "$work") || return 1
    (
        trap vorn_jack_stop_all EXIT
        vorn_jack_start "$work" || exit 1
        export LV2_PATH=$BUNDLE:/usr/lib/lv2
        muse -j -J "$work/song.med" >"$work/muse.log" 2>&1 &
        VORN_JACK_PIDS+=($!)
        # The plug-in logs its state restore: the song's state reached it.
        vorn_jack_wait 60 jack_lsp -s "$JACK_DEFAULT_SERVER" "MusE:Out 1-1" \
            && vorn_jack_wait 30 grep -q "setStateInformation" "$HOME/.config/Plumora/VornSynth.log" \
            || { echo "MusE did not come up with the plug-in" >>"$work/run.log"; exit 1; }
        sleep 2
        timeout $((${SECS%.*} + 30)) $PY "$JACK/record.py" "$work" "$START" "$SECS" "MusE:Out 1-0" "MusE:Out 1-1" \
            >>"$work/run.log" 2>&1
    )
    vorn_jack_heard "$work/out.wav"
}

vorn_jack_judge MusE "$OUT" "$OUT/muse.log" "$MODE" $LATENCY
