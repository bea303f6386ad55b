# Shared by build.sh, test.sh and bench.sh: system packages, the JUCE source, the cmake call.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# VELMORA_JOBS caps build and test parallelism on a shared machine.
jobs=${VELMORA_JOBS:-$(nproc)}

system_packages=(
    g++ cmake ninja-build pkg-config ccache dpkg-dev patch xz-utils
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
    xvfb xauth fonts-dejavu-core
    dpf-source
    locales-all clang libclang-rt-14-dev
    # the engine's portability check: an arm64 compiler, and qemu to run its program
    g++-aarch64-linux-gnu qemu-user
)

install_missing_packages() {
    local missing=() p
    for p in "${system_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q "${missing[@]}"
    fi
}

fetch_juce_source() {
    juce_source_dir=$(bash "$repo/scripts/fetch-deb-source.sh" juce 8.0.6+ds-2 trixie \
        juce_8.0.6+ds-2.dsc=875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58 \
        juce_8.0.6+ds.orig.tar.xz=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef \
        juce_8.0.6+ds-2.debian.tar.xz=98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1)
}

# Steinberg's VST3 SDK, for its validator (test command only). Only the original tarballs: the
# Debian packaging of this version may be missing on the mirror.
fetch_vst3sdk_source() {
    local v=3.7.10.14+~4.13.3
    vst3sdk_source_dir=$(bash "$repo/scripts/fetch-deb-source.sh" --listed-only vst3sdk "$v-4" trixie \
        "vst3sdk_$v.orig.tar.gz=0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81" \
        "vst3sdk_$v.orig-base.tar.gz=b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb" \
        "vst3sdk_$v.orig-cmake.tar.gz=f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349" \
        "vst3sdk_$v.orig-pluginterfaces.tar.gz=fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a" \
        "vst3sdk_$v.orig-public-sdk.tar.gz=ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335" \
        "vst3sdk_$v.orig-vstgui4.tar.gz=5a7673c7b22a66086a6749a0c7ff447fcfc4a10d2c2013d58ff1320be4e8456f")
}

# configure BUILD_DIR [extra cmake args...]
configure() {
    local build_dir=$1
    shift
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora/ccache}
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
    cmake -S "$repo" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DVELMORA_JUCE_DEB_SOURCE="$juce_source_dir/juce_8.0.6+ds-2.dsc" \
        "$@"
}

prepare_all() {
    install_missing_packages
    fetch_juce_source
}
