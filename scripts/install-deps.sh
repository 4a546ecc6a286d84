#!/usr/bin/env bash
# Installs every Debian package VYR needs to build, run and test.
# Idempotent: when everything is present, apt is not touched at all.
set -eu

PACKAGES=(
    # build
    cmake ninja-build ccache g++ pkg-config
    juce-modules-source juce-modules-source-data
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
    libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libx11-dev libfreetype-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # fonts: Korean text and symbols
    fonts-nanum fonts-dejavu-core
    # running and testing: audio server, headless display, references
    jackd2 procps xvfb xauth openbox imagemagick x11-utils xdotool
    python3 python3-numpy python3-scipy
    poppler-utils qpdf
    # music test files made from synthetic audio; lame also regenerates
    # the dashboard clips (tools/make_dash_clips.py)
    sox flac vorbis-tools lame
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root to install them." >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections 2>/dev/null || true
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
