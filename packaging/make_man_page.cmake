# Makes a program's manual page from its --help with help2man, compressed as
# Debian wants it, with the sections its help does not have (EXIT STATUS,
# ENVIRONMENT, FILES, SEE ALSO) from include files.
#
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... "-DINCLUDES=a.h2m;b.h2m" -DOUTPUT=x.1.gz
#         -P make_man_page.cmake
#
# The programs' help may name the simulated viewer's default file, which
# depends on who runs them: the page says $XDG_RUNTIME_DIR instead of the
# folder of whoever built it.

set(page_path "${OUTPUT}")
string(REGEX REPLACE "\\.gz$" "" page_path "${page_path}")
get_filename_component(program_name "${PROGRAM}" NAME)

set(ENV{XDG_RUNTIME_DIR} "/XDG_RUNTIME_DIR")
unset(ENV{VELMORA_PORT})
execute_process(COMMAND "${PROGRAM}" --help
    OUTPUT_VARIABLE help ERROR_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed: ${result}")
endif()

# help2man takes its headings from the words it knows: a synopsis from
# "Usage:" lines continued by "or:" lines, EXAMPLES from "Examples:", any
# other section from a "*Name*" line. The programs' help says "usage:" (with
# the other forms aligned below it), "Exit codes:" or "Exit status:", and
# "Example:"; those become help2man's words, so that each lands in its own
# section and nothing is said twice.
string(REGEX REPLACE "^usage: " "Usage: " help "${help}")
string(FIND "${help}" "\n\n" usage_end)
if(usage_end GREATER 0)
    string(SUBSTRING "${help}" 0 ${usage_end} usage)
    string(SUBSTRING "${help}" ${usage_end} -1 rest)
    string(REGEX REPLACE "\n       ${program_name} " "\n  or:  ${program_name} " usage "${usage}")
    set(help "${usage}${rest}")
endif()
string(REGEX REPLACE "(^|\n\n)Exit (codes|status): *\n?" "\\1*Exit status*\n" help "${help}")
string(REGEX REPLACE "(^|\n\n)Example:\n" "\\1Examples:\n" help "${help}")

# help2man asks a program for its help; this stand-in, named as the program,
# answers with the help as rewritten above.
get_filename_component(work "${page_path}" DIRECTORY)
set(stand_in "${work}/help/${program_name}")
if(NOT help MATCHES "\n$")
    string(APPEND help "\n")
endif()
file(WRITE "${stand_in}" "#!/bin/sh\ncat <<'END_OF_HELP'\n${help}END_OF_HELP\n")
file(CHMOD "${stand_in}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)

set(include_options "")
foreach(include IN LISTS INCLUDES)
    list(APPEND include_options "--include=${include}")
endforeach()
execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 "--version-string=${VERSION}" "--name=${NAME}"
            ${include_options} "--output=${page_path}" "${stand_in}"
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
