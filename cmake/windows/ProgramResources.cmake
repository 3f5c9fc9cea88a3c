# velmora_windows_resources(<target> <description> <icon.svg>)
# Gives a Windows program its icon (made from the SVG drawing at build time:
# rsvg-convert for the sizes, make_icon.py for the icon file) and a version
# resource with the description.
find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)

function(velmora_windows_resources target description svg)
    get_filename_component(icon_name ${svg} NAME_WE)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    set(icon ${folder}/${icon_name}.ico)
    set(pictures "")
    set(commands "")
    foreach(size 16 24 32 48 64 256)
        list(APPEND pictures ${folder}/${icon_name}-${size}.png)
        list(APPEND commands COMMAND ${VELMORA_RSVG_CONVERT} -w ${size} -h ${size} ${svg}
                             -o ${folder}/${icon_name}-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        ${commands}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py ${icon} ${pictures}
        DEPENDS ${svg} ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py
        COMMENT "Icon of ${target}")
    set(RESOURCE_PROGRAM ${target})
    set(RESOURCE_DESCRIPTION ${description})
    set(RESOURCE_ICON ${icon})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${folder}/${target}.rc @ONLY)
    set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS ${icon})
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
