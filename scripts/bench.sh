#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; extra arguments go to Google Benchmark.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_all
fetch_vst3sdk_source
build_dir="$repo/build/release"
configure "$build_dir" -DVELMORA_BUILD_TESTS=ON -DVELMORA_VST3SDK_SOURCE_DIR="$vst3sdk_source_dir"
cmake --build "$build_dir" --parallel "$jobs" --target velmora_benchmarks
exec "$build_dir/benchmarks/velmora_benchmarks" "$@"
