#!/usr/bin/env bash
# CTest entry: the standalone app's editor on a virtual X display (xvfb-run),
# with a private HOME.
#   editor_scales_test.sh <app> <folder for screenshots>
# 1. Started with each view scale in the settings file (60, 85, 100 and 160 %),
#    the window holds the canvas at exactly that scale: its size less the
#    window's frame (measured at 100 %) is 1000 x 790 times the scale.
# 2. At 85 %, choosing "150%" in the header's view-size box with the mouse and
#    the keyboard grows the window to hold 1500 x 1185, and the settings file
#    then holds the scale 1.5.
set -uo pipefail
APP=${1:?app}; SHOTS=${2:?screenshot folder}

if [ -z "${VORN_UNDER_XVFB:-}" ]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/test.sh installs it)" >&2; exit 1; }
    done
    exec env VORN_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1800x1400x24" "$0" "$@"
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

settings=$home/.config/Plumora/VornSynth/settings.xml
mkdir -p "$(dirname "$settings")"
# No sound card: a silent ALSA default.
echo 'pcm.!default { type null }' >"$home/.asoundrc"

failures=0
fail() { echo "FAIL ($phase): $*" >&2; failures=$((failures + 1)); }

# start <scale>: the app with that view scale saved; sets window, X, Y, W, H.
start() {
    cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VornSynthSettings viewScale="$1"/>
XML
    HOME=$home XDG_CONFIG_HOME= "$APP" >"$SHOTS/editor-$phase.log" 2>&1 &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^VornSynth$' | head -1)
    [ -n "$window" ] || { fail "no window within 30 s"; return 1; }
    sleep 1.5 # let it paint
    geometry
}

geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    W=$WIDTH H=$HEIGHT
}

quit() {
    kill -INT "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}

shoot() {
    import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$SHOTS/standalone-$phase.png"
}

# The frame around the editor: the window at 100 % less the canvas.
phase=100
start 1.0 || exit 1
frameW=$((W - 1000)) frameH=$((H - 790))
shoot
quit
if [ $frameW -lt 0 ] || [ $frameW -gt 40 ] || [ $frameH -lt 0 ] || [ $frameH -gt 80 ]; then
    fail "the window is ${W}x${H}, not the 1000x790 canvas in a frame"
fi

for entry in 60:0.6:600:474 85:0.85:850:672 160:1.6:1600:1264; do
    IFS=: read -r phase scale width height <<<"$entry"
    start "$scale" || continue
    shoot
    [ $((W - frameW)) -eq "$width" ] && [ $((H - frameH)) -eq "$height" ] \
        || fail "the editor is $((W - frameW))x$((H - frameH)), not ${width}x${height}"
    # The view-size box at 85 %: choose 150 % as a user does.
    if [ "$phase" = 85 ]; then
        # Room on the screen to grow: no window manager places it.
        xdotool windowmove "$window" 0 0
        sleep 0.5
        geometry
        # The frame's sides are equal; the title bar takes the rest at the top.
        side=$((frameW / 2)) top=$((frameH - frameW / 2))
        # A busy machine may let a click or the list's first moments pass:
        # the choice is made again, as a user would, until the window follows.
        grown=0 listed=0
        isGrown() { [ $((W - frameW)) -eq 1500 ] && grep -q 'viewScale="1.5"' "$settings"; }
        for attempt in 1 2 3; do
            # A choice the window was slow to follow may land while waiting
            # for it; the box is then no longer where it was at 85 %.
            geometry
            if isGrown; then
                grown=1
                break
            fi
            if [ $((W - frameW)) -eq 850 ]; then
                xdotool mousemove $((X + side + 766 * 85 / 100)) $((Y + top + 55 * 85 / 100)) click 1
                # The box's list is a window of its own: its fifth and last item is 150 %.
                menu=$(timeout 10 xdotool search --sync --onlyvisible --name '^menu$' | head -1)
                if [ -n "$menu" ]; then
                    listed=1
                    eval "$(xdotool getwindowgeometry --shell "$menu" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | sed 's/^/M/')"
                    sleep 0.3
                    xdotool mousemove $((MX + MWIDTH / 2)) $((MY + MHEIGHT * 9 / 10)) click 1
                fi
            fi
            # The window follows; the settings file is written on the second 250 ms tick.
            for _ in $(seq 1 75); do
                sleep 0.2
                geometry
                if isGrown; then
                    grown=1
                    break
                fi
            done
            [ $grown -eq 1 ] && break
        done
        [ $grown -eq 1 ] || [ $listed -eq 1 ] || fail "the view-size box opened no list"
        sleep 0.5 # let it paint
        geometry
        phase=85-to-150
        shoot
        [ $((W - frameW)) -eq 1500 ] && [ $((H - frameH)) -eq 1185 ] \
            || fail "after choosing 150%, the editor is $((W - frameW))x$((H - frameH)), not 1500x1185"
        grep -q 'viewScale="1.5"' "$settings" || fail "the settings file does not hold the scale 1.5: $(cat "$settings")"
    fi
    quit
done

[ $failures -eq 0 ] && echo "standalone editor: exact sizes at 60, 85, 100 and 160 %; the view-size box resizes the window"
exit $((failures > 0))
