# The user manuals that the Help menu opens, one per interface language, and
# the pictures they show. The pictures lie in docs/ beside the manuals and
# go wherever the manuals go (beside the program, the installed
# documentation, the Windows zip); every one of them is made by a screenshot
# tool of the build (app/tools/, the target docs_pictures), never by hand.

set(VELMORA_USER_MANUALS user-manual.html user-manual-nl.html)

# The pictures the manuals show, as file names in docs/, each once.
function(velmora_manual_pictures out source_dir)
    set(pictures)
    foreach(manual IN LISTS VELMORA_USER_MANUALS)
        file(READ ${source_dir}/docs/${manual} text)
        string(REGEX MATCHALL "<img src=\"[^\"]+\"" images "${text}")
        foreach(image IN LISTS images)
            string(REGEX REPLACE "^<img src=\"([^\"]+)\"$" "\\1" picture "${image}")
            list(APPEND pictures ${picture})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES pictures)
    set(${out} ${pictures} PARENT_SCOPE)
endfunction()

# The manuals and their pictures as full paths, for install() and copies.
function(velmora_user_manual_files out source_dir)
    velmora_manual_pictures(pictures ${source_dir})
    set(files)
    foreach(name IN LISTS VELMORA_USER_MANUALS pictures)
        list(APPEND files ${source_dir}/docs/${name})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
