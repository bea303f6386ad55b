#!/usr/bin/env bash
# Fetches one Debian source package into ~/.cache/velmora/src/<package>_<version>/ through a
# private apt configuration (the system's sources are never touched), then checks every file
# against its pinned sha256. When the cached files already match, apt is not run at all.
#
# usage: fetch-deb-source.sh [--listed-only] PACKAGE VERSION SUITE FILE=SHA256 [FILE=SHA256 ...]
# prints the folder holding the files
#
# By default apt fetches the whole source package (.dsc, tarballs, Debian packaging). With
# --listed-only apt fetches just the listed files, for packages whose .dsc or packaging may be
# missing on the mirror while the original tarballs are there.
set -euo pipefail

listed_only=false
if [ "${1:-}" = --listed-only ]; then
    listed_only=true
    shift
fi
if [ $# -lt 4 ]; then
    echo "usage: $0 [--listed-only] PACKAGE VERSION SUITE FILE=SHA256 [FILE=SHA256 ...]" >&2
    exit 2
fi
package=$1 version=$2 suite=$3
shift 3

cache_root=${VELMORA_CACHE:-$HOME/.cache/velmora}
dest="$cache_root/src/${package}_${version}"
apt_state="$cache_root/apt-$suite"
mkdir -p "$dest"

all_match() {
    local pair file sum
    for pair in "$@"; do
        file=${pair%%=*} sum=${pair#*=}
        [ -f "$dest/$file" ] || return 1
        [ "$(sha256sum "$dest/$file" | cut -d' ' -f1)" = "$sum" ] || return 1
    done
}

if ! all_match "$@"; then
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
    echo "deb-src http://deb.debian.org/debian $suite main" > "$apt_state/sources.list"
    opts=(-o "Dir::Etc::sourcelist=$apt_state/sources.list" -o Dir::Etc::sourceparts=/dev/null
          -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
          -o APT::Sandbox::User=root)
    echo "fetching source package $package=$version from $suite" >&2
    apt-get "${opts[@]}" -q update >&2
    if $listed_only; then
        # apt prints each file of the package as: 'URI' NAME SIZE HASH
        uris=$(cd "$dest" && apt-get "${opts[@]}" -q source --print-uris "$package=$version" | grep "^'" || true)
        for pair in "$@"; do
            file=${pair%%=*} sum=${pair#*=}
            uri=$(awk -v f="$file" '$2 == f { gsub("\047", "", $1); print $1 }' <<< "$uris")
            if [ -z "$uri" ]; then
                echo "error: $package $version in $suite does not list $file" >&2
                exit 1
            fi
            /usr/lib/apt/apt-helper "${opts[@]}" download-file "$uri" "$dest/$file" "SHA256:$sum" >&2
        done
    else
        (cd "$dest" && apt-get "${opts[@]}" -q source --download-only "$package=$version" >&2)
    fi
    for pair in "$@"; do
        file=${pair%%=*} sum=${pair#*=}
        if [ ! -f "$dest/$file" ]; then
            echo "error: $package $version: $file was not downloaded" >&2
            exit 1
        fi
        actual=$(sha256sum "$dest/$file" | cut -d' ' -f1)
        if [ "$actual" != "$sum" ]; then
            echo "error: checksum mismatch for $file: expected $sum, got $actual" >&2
            echo "       the file stays in $dest for inspection; the build stops here" >&2
            exit 1
        fi
    done
fi
echo "$dest"
