#!/usr/bin/env bash
# Speed of this tree against an older commit, measured in the same run.
#
#   bench/compare.sh [options] <old-commit> [-- benchmark arguments]
#
#   -t TARGETS   comma-separated benchmark programs (default vorn_bench;
#                vorn_plugin_bench times the processor's audio callback)
#   -f REGEX     only the benchmarks matching REGEX (--benchmark_filter)
#   -r N         repetitions of each side (default 3)
#   -j N         build jobs (default 4)
#   -b FILES     comma-separated files of bench/ (EffectsBench.cpp, ...) that
#                the old commit is built with in this tree's version, for
#                cases added since (they must compile against the old code)
#   -c CPU       the CPU both sides' runs are pinned to (default the last
#                one; 'none' leaves them to the scheduler): the CPUs of a
#                virtual machine can differ in speed by a third, and a run
#                keeps the speed of the CPU it lands on
#
# The old commit is checked out into a temporary worktree and built there in
# Release (ccache makes a second run cheap); this tree is built into
# build-compare/. Old and new then run alternately, N times each, so that a
# machine that speeds up or slows down during the run hits both alike. For
# each case the script prints the median x_realtime of each side (or, for a
# case without that counter, the median time per iteration) and new/old: above
# 1 is faster. Cases that exist on one side only are listed with a dash.

set -euo pipefail

targets=vorn_bench
filter=""
reps=3
jobs=4
sameBench=""
cpu=$(( $(nproc) - 1 ))
while getopts "t:f:r:j:b:c:" opt; do
    case $opt in
        t) targets=$OPTARG ;;
        f) filter=$OPTARG ;;
        r) reps=$OPTARG ;;
        j) jobs=$OPTARG ;;
        b) sameBench=$OPTARG ;;
        c) cpu=$OPTARG ;;
        *) sed -n '2,25p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,25p' "$0"; exit 2; }
old=$1
shift
[ "${1:-}" = "--" ] && shift
extra=("$@")

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
oldId=$(git -C "$root" rev-parse --verify "$old^{commit}")
newBuild=$root/build-compare
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-compare.XXXXXX")
mkdir -p "$work/home"
oldTree=$work/old

cleanup() {
    git -C "$root" worktree remove --force "$oldTree" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR=$(dirname "$root")

build() { # source folder, build folder
    local font=resources/fonts/PermanentMarker_400Regular.ttf
    # The display font is never committed; the old tree borrows this tree's.
    if [ ! -f "$1/$font" ] && [ -f "$root/$font" ]; then
        mkdir -p "$1/resources/fonts" && cp "$root/$font" "$1/$font"
    fi
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=ON >/dev/null
    cmake --build "$2" -j "$jobs" --target ${targets//,/ } >/dev/null
}

echo "building old ($(git -C "$root" log -1 --format='%h %s' "$oldId"))" >&2
git -C "$root" worktree add --detach "$oldTree" "$oldId" >/dev/null 2>&1
for file in ${sameBench//,/ }; do
    cp "$root/bench/$file" "$oldTree/bench/$file"
done
build "$oldTree" "$oldTree/build"
echo "building new ($root)" >&2
build "$root" "$newBuild"

pin=()
if [ "$cpu" != none ] && command -v taskset >/dev/null; then
    pin=(taskset -c "$cpu")
fi
args=(--benchmark_format=json)
[ -n "$filter" ] && args+=("--benchmark_filter=$filter")
args+=("${extra[@]}")
for t in ${targets//,/ }; do
    for ((k = 1; k <= reps; ++k)); do
        for side in old new; do
            dir=$newBuild
            [ $side = old ] && dir=$oldTree/build
            echo "run $k/$reps $side $t" >&2
            # Each run in its own process, with a private HOME for anything
            # the processor writes.
            (cd "$dir" && HOME=$work/home "${pin[@]}" "bench/$t" "${args[@]}") >"$work/$t.$side.$k.json"
        done
    done
done

python3 - "$work" <<'EOF'
import glob, json, os, statistics, sys
work = sys.argv[1]
runs = {}  # (target, name) -> side -> [figures]
kind = {}
for path in sorted(glob.glob(os.path.join(work, "*.json")), key=lambda p: (p.split(".")[-2], p)):
    target, side, _, _ = os.path.basename(path).rsplit(".", 3)
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        key = (target, b["name"])
        if "x_realtime" in b:
            value, kind[key] = b["x_realtime"], "x_realtime"
        else:
            value, kind[key] = b["real_time"], "time/" + b.get("time_unit", "ns")
        runs.setdefault(key, {}).setdefault(side, []).append(value)

width = max([len(n) for _, n in runs] + [10])
print(f"{'case':<{width}}  {'old':>10}  {'new':>10}  {'new/old':>8}  figure")
for key in runs:
    sides = runs[key]
    old = statistics.median(sides["old"]) if "old" in sides else None
    new = statistics.median(sides["new"]) if "new" in sides else None
    fmt = lambda v: f"{v:10.2f}" if v is not None else f"{'-':>10}"
    ratio = "-"
    if old and new:
        r = new / old if kind[key] == "x_realtime" else old / new
        ratio = f"{r:.2f}x"
    print(f"{key[1]:<{width}}  {fmt(old)}  {fmt(new)}  {ratio:>8}  {kind[key]}")
EOF
