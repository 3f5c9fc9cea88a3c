# Run by CPack once it has made the packages: puts right what CMake 3.25's
# DEB generator gets wrong in the debug-symbols package (velmora-viewer-dbgsym):
# - its md5sums name each file by its absolute path in CPack's staging folder
#   (dpkg --verify and lintian find none of them);
# - its .debug files are executable;
# - it has no /usr/share/doc folder, so no copyright: as in Debian's own
#   dbgsym packages, that folder is a link to the main package's, which the
#   dbgsym package depends on in exactly its version.
# The package is unpacked, repaired and packed again under the same name.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "-dbgsym[^/]*\\.ddeb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
    endif()

    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
    list(SORT debug_files)
    set(md5sums "")
    foreach(file IN LISTS debug_files)
        file(CHMOD "${tree}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 "${tree}/${file}" sum)
        string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")

    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym"
         SYMBOLIC)

    file(REMOVE "${package}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
        RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not pack ${package} again")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
