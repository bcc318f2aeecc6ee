#!/usr/bin/env bash
# CTest entry: the standalone app on a virtual X display (xvfb-run), with a
# private HOME and an ALSA setup of its own: a silent "default" device whose
# capture side reads a file, so an open input shows as that file held open.
#   standalone_test.sh <app> <folder for screenshots>
# 1. A first start: no banner, no audio input open, and the settings file says
#    the input is not muted, before and after a normal quit.
# 2. A start with an input chosen earlier and a settings file that says muted
#    (as JUCE's stock app leaves it): no banner, the input is open, and the
#    file now says not muted, so the input reaches the side chain.
set -uo pipefail
APP=${1:?app}; SHOTS=${2:?screenshot folder}
HERE=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VORN_UNDER_XVFB:-}" ]; then
    for tool in xvfb-run xdotool import python3; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/test.sh installs it)" >&2; exit 1; }
    done
    exec env VORN_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

ulimit -c 0
mkdir -p "$SHOTS"
home=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

settings=$home/.config/VornSynth.settings
capture=$home/capture.raw
head -c 65536 /dev/zero >"$capture"
cat >"$home/.asoundrc" <<ALSA
pcm.!default {
    type asym
    playback.pcm "null"
    capture.pcm {
        type file
        slave.pcm "null"
        file "/dev/null"
        infile "$capture"
        format "raw"
    }
}
ALSA

failures=0
fail() { echo "FAIL ($phase): $*" >&2; failures=$((failures + 1)); }

input_open() {
    local fd
    for fd in /proc/"$pid"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$capture" ] && return 0
    done
    return 1
}

says_not_muted() {
    grep -q '<VALUE name="shouldMuteInput" val="0"/>' "$settings"
}

# run_phase <name> <expect input open: yes|no>
run_phase() {
    phase=$1
    local expectInput=$2
    HOME=$home XDG_CONFIG_HOME= "$APP" >"$SHOTS/$phase.log" 2>&1 &
    pid=$!

    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^VornSynth$' | head -1)
    if [ -z "$window" ]; then
        fail "no window within 30 s"
        return
    fi
    sleep 1.5 # let it paint

    local x y w h
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$SHOTS/$phase.png"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 "rgb:$home/shot.rgb"
    python3 "$HERE/window_check.py" "$home/shot.rgb" "$w" "$h" || fail "screenshot $SHOTS/$phase.png"

    if input_open; then
        [ "$expectInput" = yes ] || fail "an audio input is open at start"
    else
        [ "$expectInput" = no ] || fail "the chosen audio input is not open"
    fi
    says_not_muted || fail "the settings file does not say the input is unmuted: $(cat "$settings" 2>/dev/null)"

    # A normal quit (JUCE quits on SIGINT) writes the settings once more.
    kill -INT "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running 10 s after SIGINT"
        kill -9 "$pid"
    fi
    wait "$pid"
    local status=$?
    pid=""
    [ $status -eq 0 ] || fail "exit status $status"
    says_not_muted || fail "after quitting, the settings file does not say the input is unmuted"
}

run_phase first-start no

# The user picked the input in the settings; an older build stored it muted.
cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="1"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="default"
                 audioDeviceRate="48000.0" audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
</PROPERTIES>
XML
run_phase input-chosen yes
grep -q 'audioInputDeviceName="default"' "$settings" || fail "the chosen input was not kept"

[ $failures -eq 0 ] && echo "standalone: no banner, no input at a first start, a chosen input open and unmuted"
exit $((failures > 0))
