# Run by CPack once the files to package are staged, before the DEB generator
# splits off the debug information and strips the programs: drops the
# compilers' version notes (.comment) from every program and library, as
# Debian's own packaging does; stripping alone leaves them.

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")  # "\x7fELF"
        continue()
    endif()
    execute_process(COMMAND "${CPACK_VELMORA_OBJCOPY}" --remove-section=.comment "${file}"
        RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "objcopy could not drop .comment from ${file}: ${error}")
    endif()
endforeach()
