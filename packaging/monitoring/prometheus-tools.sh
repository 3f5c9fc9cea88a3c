#!/usr/bin/env bash
# Prints the folder that holds Debian's promtool and prometheus-node-exporter,
# unpacked from their packages into a cache the first time:
#
#   ${VELMORA_PROMETHEUS_TOOLS:-${XDG_CACHE_HOME:-~/.cache}/velmora/prometheus-tools}/bin
#
# The packages are downloaded and unpacked, never installed: installing
# Debian's prometheus would start its server as a service. Only the two
# programs are kept (59 MB of the 110 MB unpacked; 23 MB to download).
set -euo pipefail

cache=${VELMORA_PROMETHEUS_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/prometheus-tools}
bin=$cache/bin
packages=(prometheus prometheus-node-exporter)

ready() {
    [ -x "$bin/promtool" ] && [ -x "$bin/prometheus-node-exporter" ]
}

if ready; then
    echo "$bin"
    exit 0
fi

for tool in apt-get dpkg-deb flock; do
    if ! command -v "$tool" >/dev/null; then
        echo "prometheus-tools.sh: $tool is missing: promtool and node_exporter come from Debian's packages" >&2
        exit 1
    fi
done

mkdir -p "$cache"
# Tests that run at the same time share one download.
exec 9>"$cache/.lock"
flock 9
if ready; then
    echo "$bin"
    exit 0
fi

work=$(mktemp -d "$cache/.unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT

apt_options=()
sudo=()
if [ "$(id -u)" -eq 0 ]; then
    # apt's download user cannot write into a folder of root's.
    apt_options=(-o APT::Sandbox::User=root)
elif command -v sudo >/dev/null; then
    sudo=(sudo -n)
fi
download() {
    (cd "$work" && apt-get "${apt_options[@]}" -q download "${packages[@]}") >"$work/apt.log" 2>&1
}
if ! download; then
    # A fresh machine has no package lists yet.
    "${sudo[@]}" apt-get -q update >>"$work/apt.log" 2>&1 || true
    if ! download; then
        echo "prometheus-tools.sh: could not download ${packages[*]}:" >&2
        cat "$work/apt.log" >&2
        exit 1
    fi
fi

for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/root"
done
mkdir -p "$work/bin"
cp "$work/root/usr/bin/promtool" "$work/root/usr/bin/prometheus-node-exporter" "$work/bin/"
(cd "$work" && ls ./*.deb) >"$work/bin/PACKAGES"
rm -rf "$bin"
mv "$work/bin" "$bin"
echo "$bin"
