#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64, checks what the
# deliverables must be, and runs the 64-bit tests under Wine:
#   - 64-bit: the console (Velmora_viewer.exe), the simulated viewer's
#     window, viewer_stats, the port layer and the four single-action
#     programs, with the libraries that scripts/windows-deps.sh builds (kept
#     in a cache outside the source tree), the zip and the installer;
#   - 32-bit: the port layer and the single-action programs.
#
#   scripts/windows-build-and-test.sh
#
# Environment (all optional):
#   BUILD_WIN64, BUILD_WIN32   build folders (default build-win64, build-win32
#                              in the source tree; relative paths are taken
#                              from the source tree)
#   WINDOWS_CMAKE_ARGS         extra arguments for both configure steps
#   WINEPREFIX                 the Wine prefix (default BUILD_WIN64/wineprefix)
#   STEP_TIMES_FILE            where each step's wall time is noted
#   JOBS                       parallel build jobs (default: nproc); the
#                              tests under Wine run one at a time
#   VELMORA_WINDOWS_DEPS_CACHE where the Windows libraries are kept
#
# The 32-bit programs are built and inspected but not run: running them
# needs the 32-bit Wine libraries, and without them wine64 quietly exits 0.
# Exits non-zero on the first failing step.

set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$source_dir"

build64=${BUILD_WIN64:-build-win64}
build32=${BUILD_WIN32:-build-win32}
jobs=${JOBS:-$(nproc)}
read -r -a extra_cmake_args <<<"${WINDOWS_CMAKE_ARGS:-}"

programs=(light_up light_out go_home step_ahead)
# A program may import these Windows system DLLs and nothing else: the C++
# runtime, libgcc and winpthread are linked in statically.
system_dlls='^(KERNEL32|msvcrt|USER32|ADVAPI32|SHELL32|WS2_32|ntdll)\.dll$'

failures=0
# Each step's wall time goes to STEP_TIMES_FILE when that is set.
step_name=""
step_started=$SECONDS
note_step_time() {
    [[ -n $step_name && -n ${STEP_TIMES_FILE:-} ]] &&
        printf '%-60s %5d s\n' "$step_name" $((SECONDS - step_started)) >>"$STEP_TIMES_FILE"
    true
}
step() {
    note_step_time
    step_name=$*
    step_started=$SECONDS
    printf '\n== %s\n' "$*"
}
fail() { printf 'FAILED: %s\n' "$*" >&2; failures=$((failures + 1)); }

# --- the libraries of the console ---------------------------------------------
step "the Windows libraries (scripts/windows-deps.sh)"
deps_prefix=$(JOBS=$jobs "$source_dir/scripts/windows-deps.sh" | tail -1)
echo "libraries in $deps_prefix"

# --- configure and build both lanes -----------------------------------------
# The programs that the zip and the installer ship come from these builds:
# optimised as a distribution builds its packages (-O2), not at CMake's -O3,
# which only made the build longer.
release_flags="-O2 -DNDEBUG"
build_lane() {
    local dir=$1 triple=$2
    shift 2
    step "configure and build $dir ($triple)"
    cmake -S "$source_dir" -B "$dir" -G Ninja \
        --toolchain "$source_dir/cmake/toolchains/$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$release_flags" \
        -DCMAKE_CXX_FLAGS_RELEASE="$release_flags" "$@" "${extra_cmake_args[@]}"
    cmake --build "$dir" -j "$jobs"
}
build_lane "$build64" x86_64-w64-mingw32 -DVELMORA_WINDOWS_DEPS="$deps_prefix"
build_lane "$build32" i686-w64-mingw32

# --- inspect what was built --------------------------------------------------
# Version resource strings are UTF-16 in the file; `strings -el` reads them.
declare -A label_of=(
    [light_up]="Velmora viewer Quenlo: lamp on"
    [light_out]="Velmora viewer Quenlo: lamp off"
    [go_home]="Velmora viewer Quenlo: return to zero"
    [step_ahead]="Velmora viewer Quenlo: change slide"
)

check_programs() {
    local dir=$1 triple=$2 format=$3
    step "programs of $dir"
    local program exe imports dll
    for program in "${programs[@]}"; do
        exe="$dir/companions/$program.exe"
        if [[ ! -f $exe ]]; then
            fail "$exe is missing"
            continue
        fi
        if ! "$triple-objdump" -f "$exe" | grep "file format $format" >/dev/null; then
            fail "$exe is not $format"
        fi
        imports=$("$triple-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
        for dll in $imports; do
            if ! [[ $dll =~ $system_dlls ]]; then
                fail "$exe needs $dll, which is not a Windows system DLL"
            fi
        done
        if ! strings -el "$exe" | grep -xF "${label_of[$program]}" >/dev/null; then
            fail "$exe has no version resource with \"${label_of[$program]}\""
        fi
        echo "$exe: ok (imports: $(echo $imports))"
    done
}

# The stand-in must export exactly the undecorated names the programs look up.
exported_names() {
    "$1-objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^\s*\[\s*[0-9]*\] //p' | sort | tr '\n' ' '
}

check_stand_in() {
    local dir=$1 triple=$2
    step "stand-in INPOUT32.DLL export tables in $dir"
    local stand_in="$dir/companions/tests/windows/stand_in" variant expected names
    for variant in complete no_inp32 no_out32; do
        case $variant in
            complete) expected="Inp32 Out32 " ;;
            no_inp32) expected="Out32 " ;;
            no_out32) expected="Inp32 " ;;
        esac
        if [[ ! -f $stand_in/$variant/INPOUT32.DLL ]]; then
            fail "$stand_in/$variant/INPOUT32.DLL is missing"
            continue
        fi
        names=$(exported_names "$triple" "$stand_in/$variant/INPOUT32.DLL")
        if [[ $names != "$expected" ]]; then
            fail "$stand_in/$variant/INPOUT32.DLL exports '$names', expected '$expected'"
        else
            echo "$variant: exports $names"
        fi
    done
}

# The console's programs: 64-bit, statically linked (Windows' own DLLs only:
# none of the libraries that came with them), with icon and version.
check_console() {
    local dir=$1 exe program imports dll
    step "console programs of $dir"
    for program in app/Velmora_viewer app/viewer_window stats/tool/viewer_stats; do
        exe="$dir/$program.exe"
        if [[ ! -f $exe ]]; then
            fail "$exe is missing"
            continue
        fi
        x86_64-w64-mingw32-objdump -f "$exe" | grep "file format pei-x86-64" >/dev/null || fail "$exe is not pei-x86-64"
        imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
        for dll in $imports; do
            if [[ ${dll,,} =~ ^(qt|lib|sdl|sqlite|mpg123|sndfile|ogg|vorbis|flac|opus|gtest) ]]; then
                fail "$exe needs $dll, which does not come with Windows"
            fi
        done
        echo "$exe: ok ($(du -k "$exe" | cut -f1) KB; imports: $(echo $imports))"
    done
    # (grep reads to the end: with pipefail, a grep -q that stops early
    # would fail the pipe.)
    x86_64-w64-mingw32-objdump -h "$dir/app/Velmora_viewer.exe" | grep '\.rsrc' >/dev/null ||
        fail "Velmora_viewer.exe has no resources"
    strings -el "$dir/app/Velmora_viewer.exe" | grep -xF "Operator's console of the stereo slide viewer" >/dev/null ||
        fail "Velmora_viewer.exe has no version resource with its description"
}

check_programs "$build64" x86_64-w64-mingw32 pei-x86-64
check_console "$build64"
check_programs "$build32" i686-w64-mingw32 pei-i386
check_stand_in "$build64" x86_64-w64-mingw32
check_stand_in "$build32" i686-w64-mingw32

# --- run the 64-bit tests under Wine ------------------------------------------
step "tests of $build64 under Wine"
wine64=$(command -v wine64 || true)
[[ -z $wine64 && -x /usr/lib/wine/wine64 ]] && wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver || true)
if [[ -z $wine64 || -z $wineserver ]]; then
    fail "wine64 and wineserver are needed to run the Windows tests"
    exit 1
fi

# Every Wine process of the lane runs with the address-space layout fixed.
# Debian's wine64 comes without Wine's preloader, which otherwise reserves
# the address ranges a Windows program needs before anything else can land
# there; with randomised layouts a process then, rarely, dies while it is
# still starting, and its parent sees CreateProcess fail with error 1359
# (ERROR_INTERNAL_ERROR: the child ended before it finished starting). With
# the layout fixed, every run starts its processes the same way.
fixed_layout=(setarch "$(uname -m)" --addr-no-randomize)
if ! "${fixed_layout[@]}" true 2>/dev/null; then
    echo "note: this machine does not let a process fix its address-space layout; Wine runs with it randomised"
    fixed_layout=()
fi

export WINEPREFIX=${WINEPREFIX:-$(cd "$build64" && pwd)/wineprefix}
export WINEDEBUG=-all
# Wine's Windows takes its time zone from TZ on the Linux side when its
# server starts. Amsterdam's, as the opening hours' tests expect: the C
# library of Windows follows a zone's clock changes only as the system's.
export TZ=Europe/Amsterdam
mkdir -p "$WINEPREFIX"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# Set up the prefix (no Mono or Gecko installers: they would ask), then wait
# until the wineserver of the set-up has ended. wineboot returns while the
# new prefix's services are still starting and its registry is still being
# written; a program started meanwhile may fail to start at all
# (CreateProcess error 1359, ERROR_INTERNAL_ERROR).
WINEDLLOVERRIDES="mscoree=;mshtml=" "${fixed_layout[@]}" "$wine64" wineboot -i >/dev/null 2>&1 </dev/null
"$wineserver" -w
# Then one persistent wineserver for the tests, started here with its output
# going nowhere: Wine's background processes must not hold on to CTest's
# output pipes, or CTest waits for them after each test has ended.
"${fixed_layout[@]}" "$wineserver" -p >/dev/null 2>&1 </dev/null
# The first program of a wineserver session starts the prefix's services,
# which live on with the server and keep the standard handles they were
# given: start them here, on the null device, not from the first test.
"${fixed_layout[@]}" "$wine64" wineboot >/dev/null 2>&1 </dev/null

# One test at a time: the tests share one prefix and one wineserver, and the
# single-action programs share the port's mutex, so running them side by
# side only adds ways to fail that no user meets.
if ! "${fixed_layout[@]}" ctest --test-dir "$build64" --no-tests=error --output-on-failure \
        --timeout 300 -j 1; then
    fail "Windows tests under Wine"
fi

# --- the console on a display -------------------------------------------------
# Velmora_viewer.exe on the simulated viewer, on a virtual display: it must
# start, show its window, and end when the window is closed.
step "Velmora_viewer.exe under Wine on a virtual display"
smoke=$(cd "$build64" && pwd)/smoke
rm -rf "$smoke"
mkdir -p "$smoke/folder"
if ! VELMORA_PORT="sim:$smoke/viewer" \
        SMOKE_FOLDER="$smoke/folder" "${fixed_layout[@]}" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$source_dir/scripts/windows-smoke-run.sh" \
        "$wine64" "$build64/app/Velmora_viewer.exe" "$smoke"; then
    fail "Velmora_viewer.exe did not start, show its window and end when closed"
fi

# The console made its statistics database in the prefix's
# %LOCALAPPDATA%\velmora; viewer_stats.exe finds it there and draws the
# chart on the offscreen platform it links, with no display.
step "viewer_stats.exe on the console's database"
if "${fixed_layout[@]}" env -u DISPLAY "$wine64" "$build64/stats/tool/viewer_stats.exe" --chart "$smoke/chart.png" \
        >"$smoke/viewer_stats.txt" 2>&1 </dev/null &&
        [[ $(head -c 8 "$smoke/chart.png" | od -An -c | tr -d ' \n') == '211PNG\r\n032\n' ]]; then
    head -5 "$smoke/viewer_stats.txt"
else
    cat "$smoke/viewer_stats.txt"
    fail "viewer_stats.exe did not report on the console's database or draw its chart"
fi

# --- the zip and the installer ------------------------------------------------
step "zip and installer"
if (cd "$build64" && cpack -G "ZIP;NSIS64" >cpack.log 2>&1); then
    ls -l "$build64"/Velmora_viewer-*.zip "$build64"/Velmora_viewer-*.exe
    # The console, both manuals with a picture of theirs, the settings' example.
    zip_listing=$(unzip -l "$build64"/Velmora_viewer-*.zip)
    for expected in Velmora_viewer.exe user-manual.html user-manual-nl.html screenshot-dutch.png \
        velmora-exhibit.ini.example; do
        grep -q "$expected" <<<"$zip_listing" || fail "the zip lacks $expected"
    done
else
    tail -30 "$build64/cpack.log"
    fail "cpack (zip and NSIS installer)"
fi

step "summary"
if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "Windows builds and tests: all good"
