#!/usr/bin/env bash
# CTest entry for the programs that open the LV2's editor in a host window of
# their own (vorn_lv2_editor_free, vorn_lv2_editor_tests): on a virtual X
# display (xvfb-run) of its own, with a private HOME. A run whose exit status
# is 3 (vorn_lv2_editor_free: a free came back too late; a loaded machine can
# make one late) is tried once more; any other failure fails at once.
#   editor_test.sh <program> [its arguments]
set -uo pipefail
PROGRAM=${1:?program}
shift

if [ -z "${VORN_UNDER_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/test.sh installs it)" >&2; exit 1; }
    exec env VORN_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$PROGRAM" "$@"
fi

ulimit -c 0
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

status=1
for attempt in 1 2; do
    status=0
    HOME="$home" "$PROGRAM" "$@" || status=$?
    [ "$status" -eq 3 ] || break
    echo "attempt $attempt: a free came back too late"
done
exit "$status"
