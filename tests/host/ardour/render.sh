#!/usr/bin/env bash
# Renders the test sequence through Ardour 7's headless Lua host (Debian package
# "ardour") into a WAV file.
#   render.sh LV2  <bundle folder> <plug-in URI> <out.wav> [log]
#   render.sh VST3 <bundle folder> -             <out.wav> [log]
# Each attempt runs in a fresh temporary folder with a private HOME (Ardour's
# settings and plug-in cache, the plug-in's own settings and log). The export has
# been seen to hang now and then: an attempt that times out is retried once (its
# file discarded), and only then. Ardour sometimes aborts while closing the session after a finished
# export, so the render is judged by its WAV, not by Ardour's exit status.
set -uo pipefail

FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri or -}; OUT=${4:?out.wav}; LOG=${5:-/dev/stderr}
HERE=$(cd "$(dirname "$0")" && pwd)
TIMEOUT=${VORN_ARDOUR_TIMEOUT:-90}
BUNDLE=$(cd "$BUNDLE" && pwd)
rm -f "$OUT"

attempt() {
    local work
    work=$(mktemp -d)
    mkdir -p -m 700 "$work/xdg-runtime"
    mkdir -p "$work/home/.config/ardour7/scripts" "$work/home/.config/ardour7/export" "$work/home/.vst3" "$work/out"
    cp "$HERE/sequence.lua" "$work/home/.config/ardour7/scripts/"
    cp "$HERE/float-wav.preset" "$work/home/.config/ardour7/export/"

    local name=$URI lv2Path=/usr/lib/lv2
    if [ "$FORMAT" = VST3 ]; then
        cp -r "$BUNDLE" "$work/home/.vst3/"
        local copy="$work/home/.vst3/$(basename "$BUNDLE")"
        # Ardour compares the plug-in's time with its cache file's in whole seconds: a cache
        # written in the second of the copy looks stale, and the Lua host (cache only) skips it.
        find "$copy" -exec touch -h -d '1 minute ago' {} +
        HOME=$work/home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$TIMEOUT" \
            /usr/lib/ardour7/ardour-vst3-scanner -q -f "$copy" >>"$LOG" 2>&1
        name=$(basename "$BUNDLE" .vst3)
    else
        # LV2_PATH replaces lilv's search path: the system folder holds the core
        # classes, without which Ardour takes the instrument for a plain plug-in.
        lv2Path=$(dirname "$BUNDLE"):/usr/lib/lv2
    fi

    local status
    (
        ulimit -c 0
        cd "$work"
        env -u DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg-runtime" QT_QPA_PLATFORM=offscreen \
            LV2_PATH="$lv2Path" PLUGIN_TYPE="$FORMAT" PLUGIN_NAME="$name" \
            SESSION_DIR="$work/session" OUT_DIR="$work/out" PROBE_IDS="${VORN_PROBE_IDS:-}" \
            timeout "$TIMEOUT" ardour7-lua "$HERE/render.lua"
    ) >>"$LOG" 2>&1
    status=$?
    # A timed-out export may have left half a file: it does not count.
    if [ $status -ne 124 ] && [ -s "$work/out/render.wav" ]; then
        cp "$work/out/render.wav" "$OUT"
    fi
    rm -rf "$work"
    return $status
}

attempt
if [ $? -eq 124 ]; then
    echo "Ardour timed out after ${TIMEOUT} s; trying once more" >>"$LOG"
    attempt
fi

if [ ! -s "$OUT" ]; then
    echo "no render from Ardour ($FORMAT)" >&2
    exit 1
fi
