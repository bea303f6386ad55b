#!/usr/bin/env bash
# Builds everything (plug-ins, tests, benchmarks) and runs the whole test suite once.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_all
fetch_vst3sdk_source
build_dir="$repo/build/release"
# The peer chains of the benchmarks are bench.sh's alone: the suite never needs them.
configure "$build_dir" -DVELMORA_BUILD_TESTS=ON -DVELMORA_VST3SDK_SOURCE_DIR="$vst3sdk_source_dir" \
    -DVELMORA_BUILD_PEER_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "$jobs"
cd "$build_dir"
# -noreset: the server stays up between test processes instead of resetting when the last one
# leaves, which would turn the next window test's connection away.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$jobs" "$@"
