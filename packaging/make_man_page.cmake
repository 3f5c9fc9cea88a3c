# Makes a program's manual page from its --help with help2man, compressed as
# Debian wants it.
#
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DOUTPUT=x.1.gz -P make_man_page.cmake
#
# The programs' help may name the simulated viewer's default file, which
# depends on who runs them: the page says $XDG_RUNTIME_DIR instead of the
# folder of whoever built it.

set(page_path "${OUTPUT}")
string(REGEX REPLACE "\\.gz$" "" page_path "${page_path}")
get_filename_component(program_name "${PROGRAM}" NAME)

set(ENV{XDG_RUNTIME_DIR} "/XDG_RUNTIME_DIR")
unset(ENV{VELMORA_PORT})
execute_process(
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--version-string=${VERSION}"
            "--name=${NAME}" "--output=${page_path}" "${PROGRAM}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${result}")
endif()

file(READ "${page_path}" page)
string(REPLACE "/XDG_RUNTIME_DIR/" "$XDG_RUNTIME_DIR/" page "${page}")
file(WRITE "${page_path}" "${page}")

file(REMOVE "${OUTPUT}")
execute_process(COMMAND gzip -9n "${page_path}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${page_path}")
endif()
