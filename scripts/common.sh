# Shared by setup.sh and test.sh: dependencies, the display font and the build.
# Sourced, not run.

VORN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VORN_BUILD=${VORN_BUILD:-$VORN_ROOT/build}
VORN_JOBS=${VORN_JOBS:-$(nproc)}

VORN_PACKAGES=(build-essential cmake ninja-build pkg-config ccache clang
               juce-modules-source libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
               libfreetype-dev libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
               libgtest-dev libbenchmark-dev liblilv-dev fonts-dejavu-core clang libclang-rt-dev)

# What only the tests use: clang-format checks the code's layout; the host
# tests run Ardour's headless renders, Qtractor and MusE on a JACK server of
# their own (recorded by a JACK client in Python), the standalone app on
# a virtual display and its screenshots (lv2info, to look at the LV2 by hand).
VORN_TEST_PACKAGES=(ardour qtractor muse jackd2 python3-jack-client python3-numpy python3 xvfb xauth xdotool libxtst-dev
                    imagemagick lilv-utils clang-format)

# The display font comes from the npm registry and is never committed.
VORN_FONT_PACKAGE="@expo-google-fonts/permanent-marker@0.4.0"
VORN_FONT_FILE="$VORN_ROOT/resources/fonts/PermanentMarker_400Regular.ttf"
VORN_FONT_SHA256="4a613a4e0a67ad9c48ee6bbf664a59f73450069ad27c08d4ed21e1b9b1893590"

# Installs the build's packages and any given as arguments.
vorn_install_packages() {
    local missing=()
    for p in "${VORN_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    # npm may come with a Node.js of its own; Debian's package only when there is none.
    command -v npm >/dev/null 2>&1 || missing+=(npm)
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

vorn_fetch_font() {
    if [ -f "$VORN_FONT_FILE" ] && echo "$VORN_FONT_SHA256  $VORN_FONT_FILE" | sha256sum -c --status; then
        return 0
    fi
    echo "Fetching the display font ($VORN_FONT_PACKAGE)"
    local tmp
    tmp=$(mktemp -d)
    (cd "$tmp" && npm pack --silent "$VORN_FONT_PACKAGE" >/dev/null && tar xzf ./*.tgz)
    local ttf="$tmp/package/400Regular/PermanentMarker_400Regular.ttf"
    if ! echo "$VORN_FONT_SHA256  $ttf" | sha256sum -c --status; then
        echo "The downloaded font does not match its checksum; not using it." >&2
        rm -rf "$tmp"
        return 1
    fi
    mkdir -p "$(dirname "$VORN_FONT_FILE")"
    cp "$ttf" "$VORN_FONT_FILE"
    rm -rf "$tmp"
}

# Sanitized builds, each in a folder of its own, each building only what it
# runs:
#   build-asan  the one AddressSanitizer + UBSan build (clang, libFuzzer's
#               coverage everywhere): the fuzz targets, the core's tests and the
#               editor opened and closed many times
#   build-tsan  ThreadSanitizer for the hand-offs between threads: the
#               JUCE-free core's, so JUCE is never rebuilt under it
VORN_ASAN_BUILD=${VORN_ASAN_BUILD:-$VORN_ROOT/build-asan}
VORN_TSAN_BUILD=${VORN_TSAN_BUILD:-$VORN_ROOT/build-tsan}

# Builds in the AddressSanitizer + UBSan folder; arguments go to vorn_build
# (for example --target vorn_fuzz). -O1 keeps the sanitizers' reports exact
# and the build short.
vorn_asan_build() {
    VORN_BUILD=$VORN_ASAN_BUILD vorn_build -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" \
        -DVORN_ASAN=ON -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "$@"
}

# Runs a program of the AddressSanitizer + UBSan build: any report fails it.
vorn_asan_run() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}

# Every core test under AddressSanitizer and UBSan.
vorn_asan_tests() {
    vorn_asan_build --target vorn_core_tests
    (cd "$VORN_ASAN_BUILD" && vorn_asan_run ./tests/vorn_core_tests --gtest_brief=1)
}

# The core's thread hand-offs (the side-chain ring between the audio and the
# tuner thread, the values the audio thread publishes for the editor) under
# ThreadSanitizer.
vorn_tsan_tests() {
    VORN_BUILD=$VORN_TSAN_BUILD vorn_build -DVORN_TSAN=ON -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF \
        --target vorn_core_tests
    (cd "$VORN_TSAN_BUILD" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ./tests/vorn_core_tests --gtest_brief=1 --gtest_filter='SpscFifo*:SideChain*:PublishedValues*')
}

# The processor's hand-offs (pattern bank, bulk writes, state restores and
# program changes against the editor and the audio thread, instances built
# and freed on host threads while the message thread runs their callbacks)
# under ThreadSanitizer, by hand: it builds JUCE once more, instrumented, in the
# same folder.
vorn_tsan_plugin_tests() {
    VORN_BUILD=$VORN_TSAN_BUILD vorn_build -DVORN_TSAN=ON -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF \
        --target vorn_plugin_tests
    (cd "$VORN_TSAN_BUILD" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ./tests/vorn_plugin_tests --gtest_filter='Concurrency*:SideChainGlue*:PatternBank*:MessageThreadHold*:ProcessorLifetime*')
}

# Ninja when it is there. A build folder keeps the generator it was made with:
# one made with another starts afresh.
vorn_generator() {
    if command -v ninja >/dev/null 2>&1; then echo "Ninja"; else echo "Unix Makefiles"; fi
}

# The editor window under AddressSanitizer and UBSan: opened, drawn and closed
# many times over one processor (the leak check runs at exit), without a
# display.
vorn_asan_editor_tests() {
    vorn_asan_build --target vorn_gui_tests
    (cd "$VORN_ASAN_BUILD" && DISPLAY=:65432 vorn_asan_run ./tests/gui/vorn_gui_tests --gtest_brief=1 \
        --gtest_filter='EditorWindow*:*EditorWindowAtScale*')
}

# The churns (tests/host) under AddressSanitizer and UBSan: many LV2 and
# VST3 instances created, played and freed on host threads while the
# plug-in's message thread runs their callbacks, four processes side by side;
# and the LV2 fed malformed and extreme control input, activated again and
# bypassed. The bundles take the sanitizer's runtime from the programs that
# load them, built with it.
vorn_asan_churn() {
    vorn_asan_build --target VornSynth_LV2 --target vorn_lv2_churn --target VornSynth_VST3 --target vorn_vst3_churn \
        --target vorn_lv2_life_tests
    (cd "$VORN_ASAN_BUILD" && vorn_asan_run ./tests/host/vorn_lv2_life_tests --gtest_brief=1) || return 1
    local churn
    for churn in vorn_lv2_churn vorn_vst3_churn; do
        (cd "$VORN_ASAN_BUILD" && VORN_CHURN_TIMEOUT=300 VORN_CHURN_ARGS="--iterations 20" \
            vorn_asan_run "$VORN_ROOT/tests/host/churn_test.sh" "./tests/host/$churn" 1 4) || return 1
    done
}

# Builds every fuzz target and runs each for $1 inputs (default 500) from its
# own seeds, in a fresh corpus folder; a crash, a leak or a sanitizer report
# fails. A longer run by hand:
#   VORN_FUZZ_SEEDS=corpus build-asan/fuzz/vorn_fuzz_state corpus -max_total_time=600
vorn_fuzz() {
    local runs=${1:-500}
    vorn_asan_build --target vorn_fuzz
    local target corpus output status
    for target in "$VORN_ASAN_BUILD"/fuzz/vorn_fuzz_*; do
        [ -x "$target" ] || continue
        corpus=$(mktemp -d)
        output=$(mktemp)
        echo "Fuzzing $(basename "$target") for $runs inputs"
        status=0
        VORN_FUZZ_SEEDS=$corpus ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            "$target" "$corpus" -runs="$runs" -max_len=262144 -print_final_stats=1 \
            -artifact_prefix="$VORN_ASAN_BUILD/fuzz/$(basename "$target")-" >"$output" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then tail -n 3 "$output"; else tail -n 60 "$output"; fi
        rm -rf "$corpus" "$output"
        [ "$status" -eq 0 ] || return "$status"
    done
}

# Builds with HOME in a temporary folder: JUCE's LV2 step constructs the
# plug-in, which must not write into the builder's own settings or logs.
vorn_build() {
    local realHome=$HOME
    export CCACHE_DIR=${CCACHE_DIR:-$realHome/.cache/ccache}
    export CCACHE_BASEDIR=$VORN_ROOT
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    local buildHome
    buildHome=$(mktemp -d)
    local configure=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = "--target" ]; then targets+=("$2"); shift 2; else configure+=("$1"); shift; fi
    done
    local generator
    generator=$(vorn_generator)
    if [ -f "$VORN_BUILD/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$VORN_BUILD/CMakeCache.txt"; then
        echo "$VORN_BUILD was made with another generator: building it afresh"
        rm -rf "$VORN_BUILD"
    fi
    local build=(cmake --build "$VORN_BUILD" -j "$VORN_JOBS")
    [ ${#targets[@]} -gt 0 ] && build+=(--target "${targets[@]}")
    HOME=$buildHome cmake -S "$VORN_ROOT" -B "$VORN_BUILD" -G "$generator" -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
    HOME=$buildHome "${build[@]}"
    rm -rf "$buildHome"
}

# Every C++ file of the repository in the layout of .clang-format.
vorn_check_format() {
    local files
    mapfile -t files < <(git -C "$VORN_ROOT" ls-files '*.h' '*.cpp')
    (cd "$VORN_ROOT" && clang-format --dry-run -Werror "${files[@]}") || {
        echo "These files are not in the code's layout; 'clang-format -i <file>' puts them in it." >&2
        return 1
    }
}
