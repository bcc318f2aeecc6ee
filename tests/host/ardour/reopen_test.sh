#!/usr/bin/env bash
# CTest entry: a project saved and reopened in Ardour, in one format.
#   reopen_test.sh LV2|VST3 <bundle folder> <plug-in URI or -> [preset]
# The project (reopen.lua): the test sequence, a factory preset, edits of
# parameters the preset sets too, the plug-in's sequencer on. The render after
# reopening must be the render before saving, and the plug-in's state after
# reopening the state saved. Each Ardour run has a timeout; a run that leaves
# its files unwritten (a timeout, or Ardour aborting before it saved) is tried
# once more. The files are judged, not Ardour's exit status: it sometimes
# aborts while closing a session after a finished export.
set -uo pipefail
FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri}; PRESET=${4:-Acid Line}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/ardour.sh"
vorn_ardour_check || exit 1
BUNDLE=$(cd "$BUNDLE" && pwd)

work=$(mktemp -d)
log=$work/ardour.log
trap 'rm -rf "$work"' EXIT
vorn_ardour_home "$work" "$FORMAT" "$BUNDLE" "$URI" "$log"

# phase <create|reopen> <line the script prints once its files are written> <file>...
phase() {
    local name=$1 done=$2 attempt
    shift 2
    for attempt in 1 2; do
        local runlog=$work/$name-$attempt.log
        [ "$name" = create ] && rm -rf "$work/session" "$work/out"/*
        vorn_ardour_run "$work" "$FORMAT" reopen.lua "$runlog" PHASE="$name" PRESET="$PRESET"
        local status=$? missing=""
        cat "$runlog" >>"$log"
        grep -qx "$done" "$runlog" || missing="(it never said \"$done\")"
        for f in "$@"; do [ -s "$work/$f" ] || missing="$missing $f"; done
        [ -z "$missing" ] && return 0
        echo "Ardour's $name run (status $status, attempt $attempt) left no$missing" >>"$log"
    done
    return 1
}

if ! phase create saved out/before.wav session/vorn.ardour ||
   ! phase reopen "saved the reopened state" out/after.wav session/reopened.ardour; then
    cat "$log"
    exit 1
fi

if ! python3 "$HERE/check_render.py" reopen "$work/session" "$work/out/before.wav" "$work/out/after.wav"; then
    grep -v "Ignored automation" "$log" | tail -60
    echo "--- the plug-in's log"
    cat "$work/home/.config/Plumora/VornSynth.log" 2>/dev/null | tail -40
    exit 1
fi
echo "--- the plug-in's log"
grep -E "setCurrentProgram|setStateInformation|applied:|3 s after" "$work/home/.config/Plumora/VornSynth.log"
exit 0
