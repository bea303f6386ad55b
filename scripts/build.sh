#!/usr/bin/env bash
# Builds the plug-ins (Release) and installs them into the user's plug-in folders.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_all
build_dir="$repo/build/release"
configure "$build_dir" -DVELMORA_BUILD_TESTS=OFF
cmake --build "$build_dir" --parallel "$jobs" --target VelmoraChannelStrip_VST3 VelmoraChannelStrip_CLAP

install_file() {
    local file=$1 dest_dir=$2
    mkdir -p "$dest_dir"
    cp -f "$file" "$dest_dir/"
    echo "installed $dest_dir/$(basename "$file")"
}

install_bundle() {
    local bundle=$1 dest_dir=$2
    mkdir -p "$dest_dir"
    rm -rf "$dest_dir/$(basename "$bundle")"
    cp -a "$bundle" "$dest_dir/"
    echo "installed $dest_dir/$(basename "$bundle")"
}
install_bundle "$build_dir/VelmoraChannelStrip_artefacts/Release/VST3/VelmoraChannelStrip.vst3" "$HOME/.vst3"
install_file "$build_dir/VelmoraChannelStrip_artefacts/Release/CLAP/VelmoraChannelStrip.clap" "$HOME/.clap"
