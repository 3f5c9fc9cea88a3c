#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test.
# Asks apt only when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev                       # the console's window (Qt 6 Widgets)
    libsndfile1-dev libmpg123-dev      # decoding WAV/AIFF/FLAC/Ogg and MP3/MP2/MP1
    libsdl2-dev                        # audio output
    libsqlite3-dev                     # the visitor statistics and lamp counters
    libasio-dev libinih-dev nettle-dev # the PJLink remote control: its server, the exhibit's settings file, MD5
    libical-dev                        # the opening hours' closed days from an iCalendar file
    fonts-dejavu-core                  # text in the offscreen window tests and screenshots
    libgtest-dev libgmock-dev          # tests
    libbenchmark-dev                   # benchmarks (built on request)
    sox libsox-fmt-all lame twolame    # audio fixtures made by the tests
    mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64  # Windows builds
    binutils python3                   # checks of the Windows programs; the companions' benchmark
    procps                             # the test command ends its background Windows lane after a failure (pgrep)
    wine64                             # running the 64-bit Windows programs in the tests
    hyperfine                          # the companion programs' benchmark
    tcl nsis librsvg2-bin unzip        # the Windows libraries' build (sqlite3's amalgamation); the Windows installer, icons and zip check
    xauth xvfb x11-utils x11-apps      # a virtual display for running the window without one; finding and picturing a window on it
    at-spi2-core dbus-daemon python3-pyatspi  # the console read as a screen reader reads it (AT-SPI), in the window tests
    clang-format                       # the style check of scripts/test.sh (scripts/check-format.sh)
    clang libclang-rt-dev              # the fuzzers (libFuzzer: audio files, the configuration reader), built by scripts/test.sh
    libsystemd-dev                     # telling a service manager that the console is ready and alive
    help2man                           # manual pages made from the programs' --help
    dpkg-dev fakeroot lintian file     # the Debian package (file: which files are programs) and its checks
    desktop-file-utils systemd man-db  # checks of the desktop entries, the user unit and the manual pages
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
