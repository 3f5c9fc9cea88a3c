#!/usr/bin/env bash
# Builds the libraries the Windows console links, as static 64-bit Windows
# libraries made with the posix mingw-w64 compilers from Debian's own source
# packages: libogg, libvorbis, opus, flac, libsndfile, mpg123, SDL2, sqlite3,
# googletest and a trimmed Qt (qtbase: Core, Gui, Widgets, Test); for the
# PJLink remote control nettle (MD5 only), inih and Asio's headers.
#
#   scripts/windows-deps.sh            build what is missing, print the prefix
#   scripts/windows-deps.sh --prefix   print the prefix only, build nothing
#
# The sources are fetched with apt-get source. Their deb-src entries are made
# at run time from this machine's own apt sources (same addresses, suites,
# components and keyrings) and kept in a private apt folder, so the system's
# apt configuration is left as it is. Each library is the version of the
# machine's own -dev package; for Qt that keeps the cross build's moc, rcc
# and uic (the host's) at the library's version.
#
# Everything goes to a cache outside the source tree:
#   ${VELMORA_WINDOWS_DEPS_CACHE:-~/.cache/velmora/windows-deps}/<key>/
# where <key> hashes the versions, the compilers and this script's common
# settings. Each library is stamped with a hash of its own recipe once it is
# installed, so a run that was stopped resumes at the first library that is
# not stamped, and a warm run builds nothing.
#
# Environment: JOBS (parallel jobs, default nproc), VELMORA_WINDOWS_DEPS_CACHE.
# The last line on standard output is the prefix; progress goes to stderr.

set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
triple=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}
cache_root=${VELMORA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/windows-deps}
toolchain=$source_dir/cmake/toolchains/$triple.cmake

say() { printf '[windows-deps] %s\n' "$*" >&2; }
die() { printf '[windows-deps] error: %s\n' "$*" >&2; exit 1; }

# The libraries in build order: name, source package, the -dev package whose
# version is taken.
libraries=(
    "libogg libogg libogg-dev"
    "libvorbis libvorbis libvorbis-dev"
    "opus opus libopus-dev"
    "flac flac libflac-dev"
    "libsndfile libsndfile libsndfile1-dev"
    "mpg123 mpg123 libmpg123-dev"
    "sdl2 libsdl2 libsdl2-dev"
    "sqlite3 sqlite3 libsqlite3-dev"
    "googletest googletest libgtest-dev"
    "qtbase qt6-base qt6-base-dev"
)
# The PJLink remote control's libraries, built after the others. They are
# kept out of the cache key (a new one would rebuild everything, Qt too):
# each one's stamp holds its version instead (recipe_hash). Asio is headers
# only, the same for every system: they are taken from the machine's own
# libasio-dev ("-": no source package). A library marked "optional" whose
# source the archive does not have is left out with a note; the build then
# goes without what needs it (inih: the exhibit's settings file).
remote_libraries=(
    "nettle nettle nettle-dev"
    "inih libinih libinih-dev optional"
    "asio - libasio-dev"
)

# Qt's features. Everything the console, the simulated viewer's window, the
# statistics chart and the window tests do not use is off: it is most of
# the build's time. The image readers stay (drag and drop needs XPM for its
# cursors, QApplication does not build without drag and drop, and the
# Windows clipboard writes BMP); OpenGL and the dynamic OpenGL loader go
# together (the windows plugin uses OpenGL whenever dynamicgl is on).
qt_features=(
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    # Nothing here draws with Direct2D (its platform plugin), writes PDF or
    # ODF, reads Markdown, or shows a graphics scene, an MDI area, a wizard
    # or a dial. (The direct2d feature itself stays: Gui's DirectWrite font
    # database, which the windows platform uses, is built only with it.)
    -DFEATURE_direct2d1_1=OFF -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_wizard=OFF -DFEATURE_dial=OFF
    -DFEATURE_lcdnumber=OFF -DFEATURE_columnview=OFF -DFEATURE_fontcombobox=OFF
    -DFEATURE_jalalicalendar=OFF -DFEATURE_islamiccivilcalendar=OFF
)
# Qt's own build compiles Core and Gui at -O3 and the rest at -O2. At -O1,
# with the features above off, Qt built in 30 minutes instead of 49; the
# console, which draws a form and a few pictures, is just as quick to the eye.
qt_optimisation="-O1 -DNDEBUG"

prefix_only=false
case ${1:-} in
    --prefix) prefix_only=true ;;
    "") ;;
    *) die "unknown argument: $1 (use --prefix or nothing)" ;;
esac

for tool in "$triple-gcc-posix" "$triple-g++-posix" cmake ninja make apt-get dpkg-source sha256sum; do
    command -v "$tool" >/dev/null || die "$tool is needed (scripts/install-deps.sh installs it)"
done

source_version() {   # the source version of an installed -dev package
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# --- the cache key --------------------------------------------------------
key_input() {
    local entry name source dev
    for entry in "${libraries[@]}"; do
        read -r name source dev <<<"$entry"
        echo "$source $(source_version "$dev")"
    done
    "$triple-gcc-posix" --version | head -1
    "$triple-g++-posix" --version | head -1
    sha256sum "$toolchain" "$source_dir/cmake/toolchains/mingw-common.cmake" | cut -d' ' -f1
}
key=$(key_input | sha256sum | cut -c1-16)
work=$cache_root/$key
prefix=$work/prefix
if $prefix_only; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$prefix/.stamps" "$work/src" "$work/build" "$work/logs"

# --- the private deb-src list -----------------------------------------------
apt_dir=$work/apt
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)
apt_ready=false
prepare_apt() {
    $apt_ready && return
    apt_ready=true
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    rm -f "$apt_dir/sources.list.d/"*
    local file
    # One-line lists: every enabled "deb" line also as "deb-src".
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
    done
    # deb822 files: the same stanzas with Types: deb-src.
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    say "reading the source package lists"
    # A third-party repository without sources only warns; a missing
    # package is reported by apt-get source below.
    apt-get "${apt_options[@]}" update -q >"$work/logs/apt-update.log" 2>&1 ||
        say "apt-get update reported problems (see $work/logs/apt-update.log)"
}

# Some archives lack the upstream signature (.asc) that a source package's
# .dsc lists, while every other file is there and was checked against the
# archive's signed index. Such a download is used without that signature.
only_signature_missing() {
    local name=$1 log=$work/logs/$1-fetch.log
    ls "$work/src/$name.download"/*.dsc >/dev/null 2>&1 || return 1
    grep '^E: Failed to fetch [a-z]*://' "$log" | grep -qv '\.asc ' && return 1
    grep -q '^E: Failed to fetch .*\.asc ' "$log" || return 1
    say "the archive has no upstream signature for $name; using the source without it"
    touch "$work/src/$name.download/.no-signature"
}

# Unpacks the source package into $work/src/<name> (the caller has run
# prepare_apt).
fetch_source() {
    local name=$1 source=$2 dev=$3 version
    local target=$work/src/$name
    [[ -f $target/.unpacked ]] && return
    version=$(source_version "$dev")
    rm -rf "$target" "$work/src/$name.download"
    mkdir -p "$work/src/$name.download"
    say "fetching $source ${version:-(newest)}"
    (cd "$work/src/$name.download" &&
        apt-get "${apt_options[@]}" source --download-only -q "$source${version:+=$version}") \
        >"$work/logs/$name-fetch.log" 2>&1 || only_signature_missing "$name" || {
        tail -20 "$work/logs/$name-fetch.log" >&2
        die "could not fetch the source of $source"
    }
    local dsc
    dsc=$(ls "$work/src/$name.download"/*.dsc | head -1)
    # An upstream signature that the archive lacks is left out (see above).
    if [[ -f $work/src/$name.download/.no-signature ]]; then
        sed -i '/\.asc$/d' "$dsc"
    fi
    dpkg-source --no-check -x "$dsc" "$target" >>"$work/logs/$name-fetch.log" 2>&1 ||
        die "could not unpack $dsc"
    rm -rf "$work/src/$name.download"
    touch "$target/.unpacked"
}

# --- build helpers ------------------------------------------------------------
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
cross_env=(
    CC="$triple-gcc-posix" CXX="$triple-g++-posix" AR="$triple-ar" RANLIB="$triple-ranlib"
    RC="$triple-windres" WINDRES="$triple-windres" STRIP="$triple-strip"
)

# The find roots: the prefix, mingw's own folder, and "/" last, so that the
# paths the libraries' find modules get from pkg-config (already absolute
# paths in the prefix) are found as they are. Qt, which looks for many
# optional system libraries, gets the first two only.
cmake_build() {   # source folder, build folder, cmake arguments...
    local src=$1 build=$2
    shift 2
    rm -rf "$build"
    cmake -S "$src" -B "$build" -G Ninja --toolchain "$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="${FIND_ROOTS:-$prefix;/usr/$triple;/}" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
        -DCMAKE_CROSSCOMPILING_EMULATOR= "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

autotools_build() {   # source folder, build folder, configure arguments...
    local src=$1 build=$2
    shift 2
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" &&
        env "${cross_env[@]}" CPPFLAGS="-I$prefix/include ${EXTRA_CPPFLAGS:-}" \
            LDFLAGS="-L$prefix/lib" CFLAGS="-O2" \
            "$src/configure" --host="$triple" --prefix="$prefix" \
            --enable-static --disable-shared "$@" &&
        make -j "$jobs" && make install)
}

# --- the recipes ------------------------------------------------------------
# Each recipe builds in $build from $src and installs into $prefix. Its text
# is part of the library's stamp, so changing a recipe rebuilds that library.
build_libogg() {
    cmake_build "$src" "$build" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}
build_libvorbis() {
    cmake_build "$src" "$build" -DBUILD_TESTING=OFF
}
build_opus() {
    # Opus's CMake files are incomplete in the release tarball; autotools
    # works. mingw's fortified functions would need libssp.
    EXTRA_CPPFLAGS=-D_FORTIFY_SOURCE=0 autotools_build "$src" "$build" \
        --disable-doc --disable-extra-programs
}
build_flac() {
    cmake_build "$src" "$build" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}
build_libsndfile() {
    # Static FLAC: its header must not declare dllimport.
    cmake_build "$src" "$build" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON \
        -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DCMAKE_C_FLAGS="-DFLAC__NO_DLL"
}
build_mpg123() {
    autotools_build "$src" "$build" --disable-components --enable-libmpg123 \
        --disable-modules --with-cpu=generic_dither
    # The static library needs shlwapi (for its wide-name file opening),
    # which its pkg-config file does not say.
    sed -i 's/^Libs.private:\(.*\)$/Libs.private:\1 -lshlwapi/' "$prefix/lib/pkgconfig/libmpg123.pc"
    grep -q shlwapi "$prefix/lib/pkgconfig/libmpg123.pc" ||
        echo "Libs.private: -lshlwapi" >>"$prefix/lib/pkgconfig/libmpg123.pc"
}
build_sdl2() {
    # Video stays on: SDL's Windows start-up needs it to link.
    cmake_build "$src" "$build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_RENDER=OFF -DSDL_HAPTIC=OFF -DSDL_JOYSTICK=OFF -DSDL_HIDAPI=OFF \
        -DSDL_SENSOR=OFF -DSDL_POWER=OFF
}
build_sqlite3() {
    # The amalgamation (sqlite3.c) is made from the source tree with the
    # machine's own compiler and tclsh; it is then compiled for Windows.
    mkdir -p "$build"
    (cd "$build" && "$src/configure" --disable-tcl --disable-readline --disable-editline && make sqlite3.c)
    "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
        -c "$build/sqlite3.c" -o "$build/sqlite3.o"
    rm -f "$build/libsqlite3.a"
    "$triple-ar" rcs "$build/libsqlite3.a" "$build/sqlite3.o"
    install -D -m 644 "$build/sqlite3.h" "$prefix/include/sqlite3.h"
    install -D -m 644 "$build/sqlite3ext.h" "$prefix/include/sqlite3ext.h"
    install -D -m 644 "$build/libsqlite3.a" "$prefix/lib/libsqlite3.a"
    local version
    version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$build/sqlite3.h")
    mkdir -p "$prefix/lib/pkgconfig"
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: SQLite' 'Description: SQL database engine' "Version: $version" \
        'Libs: -L${libdir} -lsqlite3' 'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/sqlite3.pc"
}
build_googletest() {
    cmake_build "$src" "$build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}
build_qtbase() {
    FIND_ROOTS="$prefix;/usr/$triple" cmake_build "$src" "$build" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON \
        -DCMAKE_C_FLAGS_RELEASE="$qt_optimisation" -DCMAKE_CXX_FLAGS_RELEASE="$qt_optimisation" \
        "${qt_features[@]}"
}

build_nettle() {
    # MD5 only: the library holds its three objects, in C (no assembler),
    # and nothing of the public-key part (no GMP).
    mkdir -p "$build"
    (cd "$build" &&
        env "${cross_env[@]}" CFLAGS="-O2" "$src/configure" --host="$triple" --prefix="$prefix" \
            --disable-shared --disable-public-key --disable-assembler --disable-fat \
            --disable-documentation --disable-openssl &&
        make md5.o md5-compress.o write-le32.o)
    rm -f "$build/libnettle.a"
    "$triple-ar" rcs "$build/libnettle.a" "$build/md5.o" "$build/md5-compress.o" "$build/write-le32.o"
    install -D -m 644 "$build/libnettle.a" "$prefix/lib/libnettle.a"
    install -D -m 644 "$src/md5.h" "$prefix/include/nettle/md5.h"
    install -D -m 644 "$src/nettle-types.h" "$prefix/include/nettle/nettle-types.h"
    local version
    version=$(sed -n "s/^PACKAGE_VERSION='\(.*\)'$/\1/p" "$src/configure")
    mkdir -p "$prefix/lib/pkgconfig"
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: Nettle' 'Description: MD5 of the Nettle library' "Version: $version" \
        'Libs: -L${libdir} -lnettle' 'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/nettle.pc"
}
build_inih() {
    # One C file, compiled with inih's own defaults (those its header states).
    mkdir -p "$build"
    "$triple-gcc-posix" -O2 -c "$src/ini.c" -o "$build/ini.o"
    rm -f "$build/libinih.a"
    "$triple-ar" rcs "$build/libinih.a" "$build/ini.o"
    install -D -m 644 "$build/libinih.a" "$prefix/lib/libinih.a"
    install -D -m 644 "$src/ini.h" "$prefix/include/ini.h"
    local version
    version=$(sed -n "s/^ *version *: *'\([0-9.]*\)'.*/\1/p" "$src/meson.build" | head -1)
    mkdir -p "$prefix/lib/pkgconfig"
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: inih' 'Description: simple .INI file parser' "Version: ${version:-unknown}" \
        'Libs: -L${libdir} -linih' 'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/inih.pc"
}
build_asio() {
    # Header-only: the installed package's headers are all there is.
    [[ -f /usr/include/asio.hpp && -d /usr/include/asio ]] || { echo "libasio-dev is not installed"; return 1; }
    rm -rf "$prefix/include/asio"
    mkdir -p "$prefix/include"
    cp -R /usr/include/asio /usr/include/asio.hpp "$prefix/include/"
}

recipe_hash() {
    {
        declare -f "build_$1" cmake_build autotools_build
        [[ $1 == qtbase ]] && printf '%s\n' "${qt_features[@]}" "$qt_optimisation"
        local entry name source dev
        for entry in "${remote_libraries[@]}"; do
            read -r name source dev _ <<<"$entry"
            [[ $name == "$1" ]] && echo "$source $(source_version "$dev")"
        done
        true
    } | sha256sum | cut -c1-16
}

started=$SECONDS
for entry in "${libraries[@]}" "${remote_libraries[@]}"; do
    read -r name source dev optional <<<"$entry"
    stamp=$prefix/.stamps/$name
    hash=$(recipe_hash "$name")
    if [[ -f $stamp && $(cat "$stamp") == "$hash" ]]; then
        continue
    fi
    # An optional library whose source was missing is not asked for again
    # until its version or recipe changes.
    if [[ $optional == optional && -f $stamp.absent && $(cat "$stamp.absent") == "$hash" ]]; then
        say "$name is left out (its source was not in the archive; remove $stamp.absent to try again)"
        continue
    fi
    if [[ $source != - ]]; then
        [[ -f $work/src/$name/.unpacked ]] || prepare_apt
        if [[ $optional == optional ]]; then
            (fetch_source "$name" "$source" "$dev") || {
                say "no source of $source in the archive: $name is left out"
                echo "$hash" >"$stamp.absent"
                continue
            }
        else
            fetch_source "$name" "$source" "$dev"
        fi
    fi
    src=$work/src/$name
    build=$work/build/$name
    log=$work/logs/$name-build.log
    say "building $name (log: $log)"
    library_started=$SECONDS
    if ! "build_$name" >"$log" 2>&1; then
        tail -40 "$log" >&2
        die "building $name failed (log: $log)"
    fi
    rm -rf "$build"
    echo "$hash" >"$stamp"
    say "$name built in $((SECONDS - library_started)) s"
done
((SECONDS - started > 2)) && say "all built in $((SECONDS - started)) s"
echo "$prefix"
