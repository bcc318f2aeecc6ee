#!/usr/bin/env bash
# CTest entry: renders the test sequence through Ardour in one format, keeps the
# WAV at OUT for the comparison of formats, and judges it.
#   render_test.sh LV2|VST3 <bundle folder> <plug-in URI or -> <out.wav>
set -uo pipefail
FORMAT=${1:?format}; BUNDLE=${2:?bundle}; URI=${3:?uri}; OUT=${4:?out.wav}
HERE=$(cd "$(dirname "$0")" && pwd)

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour7-lua is missing: install Debian's package \"ardour\" (scripts/test.sh does)" >&2
    exit 1
fi

mkdir -p "$(dirname "$OUT")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

probe=""
[ "$FORMAT" = LV2 ] && probe="f_cutoff,ae_a,eq_lo_gain,o1_cents,master"

if ! VORN_PROBE_IDS=$probe "$HERE/render.sh" "$FORMAT" "$BUNDLE" "$URI" "$OUT" "$log"; then
    cat "$log"
    exit 1
fi
status=0
python3 "$HERE/check_render.py" level "$OUT" || status=1
if [ "$FORMAT" = LV2 ]; then
    python3 "$HERE/check_render.py" descriptors "$log" || status=1
fi
[ $status -eq 0 ] || { rm -f "$OUT"; cat "$log"; }
exit $status
