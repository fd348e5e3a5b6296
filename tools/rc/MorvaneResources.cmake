include_guard(GLOBAL)

# morvane_resources(<target> <script.mvrc>...): compiles the resource scripts with morvane_rc
# into <target>_resources.cpp and builds it into the target, which then carries the resources
# (the exported directory MorvaneResources) and, when a script has a VERSIONINFO block, its
# version record. Scripts find resources/ headers (resource.h, Version.h) by #include.
function(morvane_resources target)
    set(scripts)
    foreach(script IN LISTS ARGN)
        get_filename_component(path ${script} ABSOLUTE)
        list(APPEND scripts ${path})
    endforeach()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND morvane_rc -o ${output} -d ${output}.d -I ${CMAKE_SOURCE_DIR}/resources ${scripts}
        DEPENDS morvane_rc ${scripts}
        DEPFILE ${output}.d
        COMMENT "Compiling the resources of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/base)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        # The program's resources are found through its dynamic symbol table.
        target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=MorvaneResources)
    endif()
endfunction()
