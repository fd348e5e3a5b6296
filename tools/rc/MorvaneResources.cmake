include_guard(GLOBAL)

# morvane_resources(<target> [DESCRIPTION "text"] [<script.mvrc>...])
# Compiles the resource scripts with morvane_rc into <target>_resources.cpp and builds it into
# the target, which then carries the resources (the exported directory MorvaneResources).
# With DESCRIPTION the target also carries the product's version record (resources/Version.h)
# with that file description, its target name as internal name and its file name as original
# file name. Scripts find the headers of resources/ (resource.h, Version.h) by #include.
# Call it once per target.
function(morvane_resources target)
    cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
    set(scripts)
    foreach(script IN LISTS ARG_UNPARSED_ARGUMENTS)
        get_filename_component(path ${script} ABSOLUTE)
        list(APPEND scripts ${path})
    endforeach()
    get_target_property(type ${target} TYPE)
    if(ARG_DESCRIPTION)
        if(type STREQUAL "EXECUTABLE")
            set(file_type VFT_APP)
        else()
            set(file_type VFT_DLL)
        endif()
        set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.mvrc)
        file(GENERATE OUTPUT ${version_script} CONTENT "// Generated for ${target}: its version record.
#include \"Version.h\"

VERSIONINFO VS_VERSION_INFO
{
    FILEVERSION     MORVANE_VERSION_MAJOR, MORVANE_VERSION_MINOR, MORVANE_VERSION_PATCH, MORVANE_VERSION_BUILD
    PRODUCTVERSION  MORVANE_VERSION_MAJOR, MORVANE_VERSION_MINOR, MORVANE_VERSION_PATCH, MORVANE_VERSION_BUILD
    FILEFLAGSMASK   VS_FFI_FILEFLAGSMASK
    FILEOS          VOS_NT_WINDOWS32
    FILETYPE        ${file_type}
    STRINGS \"040904b0\"
    {
        VALUE \"CompanyName\",      MORVANE_COMPANY_NAME
        VALUE \"FileDescription\",  \"${ARG_DESCRIPTION}\"
        VALUE \"FileVersion\",      MORVANE_FILE_VERSION_TEXT
        VALUE \"InternalName\",     \"${target}\"
        VALUE \"LegalCopyright\",   MORVANE_COPYRIGHT
        VALUE \"OriginalFilename\", \"$<TARGET_FILE_NAME:${target}>\"
        VALUE \"ProductName\",      MORVANE_PRODUCT_NAME
        VALUE \"ProductVersion\",   MORVANE_PRODUCT_VERSION_TEXT
    }
    TRANSLATION 0x0409, 1200
}
")
        list(APPEND scripts ${version_script})
    endif()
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
    if(type STREQUAL "EXECUTABLE")
        # The program's resources are found through its dynamic symbol table.
        target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=MorvaneResources)
    endif()
endfunction()
