#!/usr/bin/env bash
# The plug-in's LV2 in Qtractor, played on JACK's transport and recorded from
# Qtractor's master output, judged against Qtractor's grid (../jack/check_steps.py).
#   qtractor_test.sh <LV2 bundle folder> <scenario> <OUT folder> [check|report [LATENCY_RUN]]
# Scenarios: ../jack/hostkit.py (const, const140, tempo, start5, tempo5, clip).
# Each attempt runs in a fresh folder (its own home, display and JACK server)
# under a timeout; one that leaves no recording with sound is tried once
# more. The files are judged, not Qtractor's exit status.
set -uo pipefail
BUNDLE=${1:?bundle folder}; SCEN=${2:?scenario}; OUT=${3:?out folder}; MODE=${4:-check}; LATENCY=${5:-}
HERE=$(cd "$(dirname "$0")" && pwd)
JACK=$(cd "$HERE/../jack" && pwd)
source "$JACK/jackhost.sh"
PY=/usr/bin/python3
BUNDLE=$(cd "$BUNDLE" && pwd)
vorn_jack_check qtractor Qtractor "$BUNDLE" || exit 1

attempt() {
    local work=$1
    rm -rf "$work"
    mkdir -p "$work"
    read -r START SECS < <($PY "$HERE/qtractor_session.py" "$SCEN" "$work") || return 1
    # Without an ALSA sequencer Qtractor's engine does not start: a stand-in.
    local preload=
    if [ ! -e /dev/snd/seq ]; then
        preload=$work/libnoseq.so
        cc -shared -fPIC -O1 -o "$preload" "$HERE/noseq.c" || return 1
    fi
    (
        trap vorn_jack_stop_all EXIT
        vorn_jack_start "$work" || exit 1
        export LV2_PATH=$BUNDLE:/usr/lib/lv2
        mkdir -p "$HOME/.config/rncbc.org"
        cat >"$HOME/.config/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false
[Options]
Transport\\TransportMode=3
Transport\\Timebase=true
Display\\ConfirmRemove=false
Display\\StdoutCapture=false
[Plugins]
OpenEditor=false
[Preferences]
Dialogs\\UseNativeDialogs=false
[Program]
Version=0.9.31
EOF
        LD_PRELOAD=$preload qtractor "$work/song.qtr" >"$work/qtractor.log" 2>&1 &
        VORN_JACK_PIDS+=($!)
        # The plug-in logs its state restore: the session's state reached it.
        vorn_jack_wait 40 bash -c "jack_lsp -s '$JACK_DEFAULT_SERVER' | grep -q 'Master/out_2$'" \
            && vorn_jack_wait 30 grep -q "setStateInformation" "$HOME/.config/Plumora/VornSynth.log" \
            || { echo "Qtractor did not come up with the plug-in" >>"$work/run.log"; exit 1; }
        sleep 2
        local left
        left=$(jack_lsp -s "$JACK_DEFAULT_SERVER" | grep 'Master/out_1$' | head -1)
        timeout $((${SECS%.*} + 30)) $PY "$JACK/record.py" "$work" "$START" "$SECS" "$left" "${left%_1}_2" \
            >>"$work/run.log" 2>&1
    )
    vorn_jack_heard "$work/out.wav"
}

vorn_jack_judge Qtractor "$OUT" "$OUT/qtractor.log" "$MODE" $LATENCY
