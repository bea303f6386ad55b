#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them in one go, so that the ratios share the machine's
# state: the engine's own benchmarks (extra arguments go to their Google Benchmark), our processor
# against the LSP and x42 LV2 chains, and the editor under Xvfb.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_all
fetch_vst3sdk_source

# The peers are needed here only, never by the test command.
peer_packages=(lsp-plugins-lv2 x42-plugins)
missing_peers=()
for p in "${peer_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing_peers+=("$p")
    fi
done
if [ ${#missing_peers[@]} -gt 0 ]; then
    echo "installing: ${missing_peers[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing_peers[@]}"
fi

build_dir="$repo/build/release"
configure "$build_dir" -DVELMORA_BUILD_TESTS=ON -DVELMORA_VST3SDK_SOURCE_DIR="$vst3sdk_source_dir" \
    -DVELMORA_BUILD_PEER_BENCHMARKS=ON
cmake --build "$build_dir" --parallel "$jobs" \
    --target velmora_benchmarks velmora_peer_benchmarks velmora_editor_benchmarks
peer_benchmarks="$build_dir/benchmarks/velmora_peer_benchmarks_artefacts/Release/velmora_peer_benchmarks"

"$build_dir/benchmarks/velmora_benchmarks" "$@"
xvfb-run -a -s "-screen 0 1920x1080x24" "$peer_benchmarks"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build_dir/benchmarks/velmora_editor_benchmarks"
