# Shared by the JACK hosts' runs (Qtractor, MusE): a private home, a virtual
# display and a JACK server on the dummy driver (48 kHz, 1024-frame cycles),
# each started here and stopped by its process id. Sourced, not run.

VORN_JACK_PIDS=()
# The scripts import ../jack/hostkit.py: no compiled copy in the source tree.
export PYTHONDONTWRITEBYTECODE=1

# Stops what this run started, newest first: TERM, then KILL after 8 s.
vorn_jack_stop_all() {
    local i p
    for ((i = ${#VORN_JACK_PIDS[@]} - 1; i >= 0; i--)); do
        p=${VORN_JACK_PIDS[i]}
        kill -0 "$p" 2>/dev/null || continue
        kill -TERM "$p" 2>/dev/null
        for _ in $(seq 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.2; done
        kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    VORN_JACK_PIDS=()
}

# vorn_jack_wait SECONDS COMMAND...: true once COMMAND succeeds.
vorn_jack_wait() {
    local t=$1
    shift
    for _ in $(seq $((t * 5))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
    return 1
}

# vorn_jack_missing: names the programs a run needs that are not installed.
vorn_jack_missing() {
    local missing=()
    for p in "$@" Xvfb jackd jack_lsp; do command -v "$p" >/dev/null 2>&1 || missing+=("$p"); done
    /usr/bin/python3 -c 'import jack, numpy' 2>/dev/null || missing+=("python3-jack-client/python3-numpy")
    echo "${missing[*]}"
}

# vorn_jack_check PROGRAM HOST BUNDLE: true when the run can go ahead (the
# programs it needs are there and BUNDLE holds the LV2); else says why.
vorn_jack_check() {
    local missing
    missing=$(vorn_jack_missing "$1")
    [ -z "$missing" ] || { echo "$2 run needs: $missing" >&2; return 1; }
    [ -f "$3/VornSynth.lv2/manifest.ttl" ] || { echo "no VornSynth.lv2 in $3" >&2; return 1; }
}

# vorn_jack_start WORK: a private home under WORK, a display and a JACK
# server of its own; exports HOME, DISPLAY and JACK_DEFAULT_SERVER.
vorn_jack_start() {
    local work=$1
    mkdir -p "$work/home/.config" "$work/xdg"
    chmod 700 "$work/xdg"
    export HOME=$work/home XDG_RUNTIME_DIR=$work/xdg XDG_CONFIG_HOME=$work/home/.config NO_AT_BRIDGE=1
    export JACK_NO_AUDIO_RESERVATION=1
    # jackd 1.9.21's clients abort on server names of 24 characters or more.
    export JACK_DEFAULT_SERVER=vj$$_${RANDOM}
    unset QT_QPA_PLATFORM
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    VORN_JACK_PIDS+=($!)
    vorn_jack_wait 10 test -s "$work/display" || { echo "no display" >>"$work/run.log"; return 1; }
    export DISPLAY=:$(head -1 "$work/display")
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    VORN_JACK_PIDS+=($!)
    vorn_jack_wait 10 jack_lsp -s "$JACK_DEFAULT_SERVER" || { echo "no JACK server" >>"$work/run.log"; return 1; }
}

# vorn_jack_heard WAV: true when the recording is there and holds sound.
vorn_jack_heard() {
    [ -s "$1" ] && /usr/bin/python3 -c "import wave,sys,numpy as n; w=wave.open(sys.argv[1]); \
sys.exit(0 if n.abs(n.frombuffer(w.readframes(w.getnframes()),'<i2')).max()>30 else 1)" "$1"
}

# vorn_jack_judge HOST OUT HOSTLOG MODE [LATENCY_RUN]: runs the caller's
# `attempt OUT` (true when it left a recording with sound), once more when it
# left none, and judges the recording (check_steps.py MODE); a failed run in
# which the host lost cycles is recorded and judged once more. Returns the
# judgement's status.
vorn_jack_judge() {
    local host=$1 out=$2 hostlog=$3 mode=$4 latency=${5:-} status
    local check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_steps.py"
    rm -rf "$out"
    mkdir -p "$(dirname "$out")"
    if ! attempt "$out"; then
        echo "no recording with sound from $host; trying once more"
        cat "$out/run.log" 2>/dev/null
        attempt "$out" || { cat "$out/run.log" "$hostlog" 2>/dev/null | tail -40; echo "no recording from $host" >&2; return 1; }
    fi
    cat "$out/run.log"
    /usr/bin/python3 "$check" "$mode" "$out" $latency
    status=$?
    if [ $status -eq 3 ]; then
        # The host lost cycles: one more run on a quieter machine, judged alone.
        echo "$host lost cycles; trying once more"
        attempt "$out" || { echo "no recording from $host" >&2; return 1; }
        cat "$out/run.log"
        /usr/bin/python3 "$check" "$mode" "$out" $latency
        status=$?
    fi
    return $status
}
