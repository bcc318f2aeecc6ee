#!/usr/bin/env bash
# CTest entry: vorn_lv2_editor_free on a virtual X display (xvfb-run) of its
# own, with a private HOME. A run that was too slow is tried once more (a
# loaded machine can make one free late); one that finds no display, no bundle
# or a crash fails at once.
#   editor_free_test.sh <vorn_lv2_editor_free> [its arguments]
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
