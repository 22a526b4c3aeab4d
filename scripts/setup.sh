#!/usr/bin/env bash
# Fresh Debian machine to a playing plug-in: installs the packages, builds the
# Release VST3, installs it into ~/.vst3 and renders a demo through it with
# the headless host, as a DAW would load it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELN_BUILD_BENCH=OFF
cmake --build "$build" --target zeln_VST3 zeln_host -j "$(nproc)"

bundle="$build/zeln_artefacts/Release/VST3/ZELN.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ZELN.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/ZELN.vst3"

# A saw shaped by magnet 0, so that the demo is heard.
"$build/tools/zeln_host_artefacts/Release/zeln_host" render "$HOME/.vst3/ZELN.vst3" zeln-demo.wav --param "Osc Shape=0.2857" --param "Gain=0.3"
echo "Demo written to $(pwd)/zeln-demo.wav"
