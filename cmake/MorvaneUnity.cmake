# Unity batches. Most sources hold one class and include the same heavy headers (the base
# layer's umbrella, the standard library, GoogleTest): each target's C++ sources are compiled
# in batches of MORVANE_UNITY_BATCH, one translation unit including several sources, which
# parses those headers and instantiates their templates once per batch. A file-local name
# (anonymous namespace, static) must therefore be unique among the sources of its target.
# The batch files include their sources by a path relative to themselves through the tree's link
# to its source folder (`.source`, made by the root CMakeLists.txt), not CMake's own unity files'
# absolute one: a batch is then the same text in every tree, and the compiler cache finds it
# again in any other tree of any checkout (cmake/ccache-launch). A source with options of its
# own (COMPILE_OPTIONS, COMPILE_DEFINITIONS, INCLUDE_DIRECTORIES) compiles alone, as does one
# marked SKIP_UNITY_BUILD_INCLUSION.
option(MORVANE_UNITY "Compile each target's sources in batches" ON)
set(MORVANE_UNITY_BATCH 8 CACHE STRING "Sources per batch (MORVANE_UNITY)")
# g++ warns of a class in the global namespace holding a type of an anonymous namespace unless
# both are in the main file (every test fixture's GoogleTest class): in a batch no source is.
if(MORVANE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# morvane_unity_target(<target>): replaces the target's eligible C++ sources by batch files.
function(morvane_unity_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        return()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batched "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
        # A source another target of its folder batched already is in this one's batches too.
        get_source_file_property(taken ${path} TARGET_DIRECTORY ${target} MORVANE_BATCHED)
        set(own FALSE)
        foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                         SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED)
            get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
            if(value AND NOT taken)
                set(own TRUE)
            endif()
        endforeach()
        if(NOT own)
            list(APPEND batched ${path})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES batched)
    list(LENGTH batched count)
    if(count EQUAL 0)
        return()
    endif()
    set(folder ${binary_dir}/${target}_unity)
    set(batch 0)
    set(index 0)
    set(batch_files "")
    set(content "")
    foreach(path IN LISTS batched)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE in_source)
        if(in_source)
            file(RELATIVE_PATH inside ${CMAKE_SOURCE_DIR} ${path})
            file(RELATIVE_PATH relative ${folder} ${CMAKE_BINARY_DIR}/.source/${inside})
        else()
            file(RELATIVE_PATH relative ${folder} ${path})
        endif()
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR index "${index} + 1")
        math(EXPR left "${index} % ${MORVANE_UNITY_BATCH}")
        if(left EQUAL 0 OR index EQUAL count)
            set(file ${folder}/batch_${batch}.cpp)
            # Written only when its content changes, so that configuring again rebuilds nothing.
            file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
            list(APPEND batch_files ${file})
            set(content "")
            math(EXPR batch "${batch} + 1")
        endif()
    endforeach()
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON MORVANE_BATCHED ON)
    target_sources(${target} PRIVATE ${batch_files})
endfunction()

# morvane_unity_batches(): run once every target of the tree is declared.
function(morvane_unity_batches)
    if(NOT MORVANE_UNITY)
        return()
    endif()
    set(folders ${CMAKE_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            if(NOT target MATCHES "^morvane_(test_)?pch$")
                morvane_unity_target(${target})
            endif()
        endforeach()
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
    endwhile()
endfunction()
