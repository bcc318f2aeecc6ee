#!/usr/bin/env bash
# Installs what is missing, builds VornSynth, installs the VST3 and LV2 for this
# user and starts the standalone app.
set -euo pipefail
source "$(dirname "$0")/common.sh"

vorn_install_packages
vorn_fetch_font
vorn_build -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF

artefacts="$VORN_BUILD/VornSynth_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/VornSynth.vst3" "$HOME/.lv2/VornSynth.lv2"
cp -r "$artefacts/VST3/VornSynth.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/VornSynth.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/VornSynth.vst3 and $HOME/.lv2/VornSynth.lv2"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: not starting the standalone app ($artefacts/Standalone/VornSynth)."
    exit 0
fi
exec "$artefacts/Standalone/VornSynth"
