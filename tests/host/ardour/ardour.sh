# Running Ardour 7's headless Lua host (Debian's "ardour") for the host tests.
# Sourced, not run. Each run has a private HOME (Ardour's settings and plug-in
# cache, the plug-in's own settings and log) inside a work folder of its own.

VORN_ARDOUR_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VORN_ARDOUR_TIMEOUT=${VORN_ARDOUR_TIMEOUT:-90}

vorn_ardour_check() {
    if ! command -v ardour7-lua >/dev/null; then
        echo "ardour7-lua is missing: install Debian's package \"ardour\" (scripts/test.sh does)" >&2
        return 1
    fi
}

# vorn_ardour_home <work> <LV2|VST3> <bundle folder> <LV2 URI or -> <log>
# Makes <work>/home with the test sequence, the export preset and, for a
# VST3, the scanned bundle; sets VORN_PLUGIN_NAME and VORN_LV2_PATH.
vorn_ardour_home() {
    local work=$1 format=$2 bundle=$3 uri=$4 log=$5
    mkdir -p -m 700 "$work/xdg-runtime"
    mkdir -p "$work/home/.config/ardour7/scripts" "$work/home/.config/ardour7/export" "$work/home/.vst3" "$work/out"
    cp "$VORN_ARDOUR_HERE/sequence.lua" "$work/home/.config/ardour7/scripts/"
    cp "$VORN_ARDOUR_HERE/float-wav.preset" "$work/home/.config/ardour7/export/"
    VORN_PLUGIN_NAME=$uri
    VORN_LV2_PATH=/usr/lib/lv2
    if [ "$format" = VST3 ]; then
        cp -r "$bundle" "$work/home/.vst3/"
        local copy
        copy="$work/home/.vst3/$(basename "$bundle")"
        # Ardour compares the plug-in's time with its cache file's in whole seconds: a cache
        # written in the second of the copy looks stale, and the Lua host (cache only) skips it.
        find "$copy" -exec touch -h -d '1 minute ago' {} +
        HOME=$work/home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$VORN_ARDOUR_TIMEOUT" \
            /usr/lib/ardour7/ardour-vst3-scanner -q -f "$copy" >>"$log" 2>&1
        VORN_PLUGIN_NAME=$(basename "$bundle" .vst3)
    else
        # LV2_PATH replaces lilv's search path: the system folder holds the core
        # classes, without which Ardour takes the instrument for a plain plug-in.
        VORN_LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
    fi
}

# vorn_ardour_run <work> <LV2|VST3> <script> <log> [NAME=value ...]
# Runs a Lua script in the work folder with a timeout; returns Ardour's status
# (124 on a timeout). The display is one that never exists: without any, the
# plug-in's framework would try ":0", where another test's virtual display may
# come and go and take the process with it. Ardour sometimes aborts while saving or closing a
# session, with any plug-in: callers judge the files a run wrote.
vorn_ardour_run() {
    local work=$1 format=$2 script=$3 log=$4
    shift 4
    (
        ulimit -c 0
        cd "$work" || exit 1
        env DISPLAY=:65432 HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg-runtime" QT_QPA_PLATFORM=offscreen \
            LV2_PATH="$VORN_LV2_PATH" PLUGIN_TYPE="$format" PLUGIN_NAME="$VORN_PLUGIN_NAME" \
            SESSION_DIR="$work/session" OUT_DIR="$work/out" "$@" \
            timeout "$VORN_ARDOUR_TIMEOUT" ardour7-lua "$VORN_ARDOUR_HERE/$script"
    ) >>"$log" 2>&1
}
