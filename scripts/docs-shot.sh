#!/usr/bin/env bash
# Draws the editor as a host first opens it (85 %) into docs/editor.png, the
# picture the README shows. Run it after a change that shows in the editor.
set -euo pipefail
source "$(dirname "$0")/common.sh"

vorn_fetch_font
vorn_build --target vorn_render
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# A private HOME: the render reads no settings, presets or favourites of the user's.
HOME=$shots "$VORN_BUILD/tools/render/vorn_render" --target editor --scale 85 --out "$shots"
mkdir -p "$VORN_ROOT/docs"
cp "$shots/editor-85.png" "$VORN_ROOT/docs/editor.png"
echo "docs/editor.png"
