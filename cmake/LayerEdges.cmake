# The folders are layers that only point down. Each folder may use the
# folders listed after it and nothing else; a source that includes, or a
# library that links, anything of another folder stops the configuration.
# Tests, fuzzers and benchmarks sit in subfolders of their own and may use
# whatever they test with.
set(velmora_layers
    "core:"
    "device:core"
    "form:core,device"
    "audio:core,form"
    "audio/backend:core,audio"
    "config:core,device,form"
    "show:core,device,form,audio,config"
    "console:core,device,form,audio,config,show"
    "stats:core,device,form,audio,config,show,console"
    "stats/tool:core,stats,config,schedule"
    "remote:core"
    "schedule:core,config"
    "exhibit:core,device,form,audio,config,show,console,stats,remote,schedule"
    "companions:core,device"
    "tools:core,device"
    "waveform:core,audio,audio/backend"
    "app:core,device,form,audio,audio/backend,config,show,console,stats,remote,exhibit,schedule,waveform")

set(velmora_layer_folders "")
foreach(layer IN LISTS velmora_layers)
    string(REPLACE ":" ";" parts "${layer}")
    list(GET parts 0 folder)
    list(LENGTH parts count)
    set(allowed "")
    if(count GREATER 1)
        list(GET parts 1 allowed)
        string(REPLACE "," ";" allowed "${allowed}")
    endif()
    list(APPEND velmora_layer_folders ${folder})
    set(velmora_allowed_${folder} ${folder} ${allowed})
endforeach()

# The folder of a path relative to the root: the longest layer folder that
# holds it ("audio/backend/x.h" -> audio/backend); empty for none.
function(velmora_layer_of path out)
    set(found "")
    foreach(folder IN LISTS velmora_layer_folders)
        string(LENGTH "${folder}" length)
        string(LENGTH "${found}" foundLength)
        if(path MATCHES "^${folder}/" AND length GREATER foundLength)
            set(found ${folder})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(velmora_check_edge from to what)
    if(to AND NOT to IN_LIST velmora_allowed_${from})
        message(FATAL_ERROR "${what}: ${from}/ may not use ${to}/ (layers in cmake/LayerEdges.cmake)")
    endif()
endfunction()

# The folders this configuration added (a build without the console adds
# fewer): only their targets can be asked for.
function(velmora_added_folders dir out)
    set(found ${${out}} ${dir})
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        velmora_added_folders(${child} found)
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
set(velmora_added "")
velmora_added_folders(${PROJECT_SOURCE_DIR} velmora_added)

foreach(folder IN LISTS velmora_layer_folders)
    set(dir ${PROJECT_SOURCE_DIR}/${folder})
    # What the folder's own sources include.
    file(GLOB sources LIST_DIRECTORIES false ${dir}/*.h ${dir}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"[a-z_/]+\\.h\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            velmora_layer_of(${header} to)
            file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
            velmora_check_edge(${folder} "${to}" "${name} includes ${header}")
        endforeach()
    endforeach()
    # What the folder's libraries link.
    if(NOT dir IN_LIST velmora_added)
        continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "STATIC_LIBRARY")
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(NOT TARGET ${link} OR NOT link MATCHES "^velmora_")
                continue()
            endif()
            get_target_property(linkDir ${link} SOURCE_DIR)
            file(RELATIVE_PATH linkFolder ${PROJECT_SOURCE_DIR} ${linkDir})
            if(linkFolder STREQUAL "")
                continue()  # the root's own targets (the source root)
            endif()
            velmora_check_edge(${folder} ${linkFolder} "${target} links ${link}")
        endforeach()
    endforeach()
endforeach()
