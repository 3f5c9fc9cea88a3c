# Shared by the mingw-w64 toolchain files; VELMORA_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)

# Roots given on the command line (folders of libraries built for Windows)
# come first.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each program must run on a bare Windows with nothing but system DLLs next
# to it: the C++ runtime, libgcc and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine when it can run this target's programs: wine64 runs
# both 64-bit and (with the 32-bit Wine libraries installed) 32-bit ones.
# It is called directly, not through the `wine` wrapper script.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(VELMORA_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
    if(VELMORA_WINE64 AND VELMORA_MINGW_TRIPLE MATCHES "^x86_64")
        set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE64})
    endif()
endif()
