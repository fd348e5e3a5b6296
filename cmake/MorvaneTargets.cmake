# Helpers that keep every folder's CMakeLists.txt short and alike.

set(MORVANE_WARNINGS -Wall -Wextra)
# g++ 12 takes short std::basic_string copies for overlapping memcpy calls once it inlines them
# at -O3 (a false -Wrestrict, fixed in g++ 13): the optimised build leaves that warning out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND MORVANE_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()
# The window classes give their own Create, as the interfaces they stand in for do, hiding the
# window's virtual one: clang's -Wall warns of each, in every source that sees the controls.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND MORVANE_WARNINGS -Wno-overloaded-virtual)
endif()
# No STB_GNU_UNIQUE symbols: they would make every server library impossible to unload.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(MORVANE_COMMON_OPTIONS -fno-gnu-unique)
endif()

# The linker. Every test program links most of the system statically, under a sanitizer and
# with compressed debug sections: with GNU ld the links were a third of a cold sanitizer build's
# CPU time. mold (scripts/install-deps installs it) links on every core, lld on every core too;
# the first of them that the compiler takes links every target of the tree. MORVANE_LINKER
# names one (mold, lld, gold, bfd) or "default" for the compiler's own; a named linker the
# compiler cannot use fails the configuration, a missing one found by the search only moves on.
set(MORVANE_LINKER "" CACHE STRING "Linker: mold, lld, gold, bfd or default; empty: mold, else lld, else the compiler's own")
function(morvane_choose_linker out)
    include(CheckLinkerFlag)
    if(MORVANE_LINKER STREQUAL "default")
        set(${out} "" PARENT_SCOPE)
        return()
    elseif(MORVANE_LINKER)
        set(candidates ${MORVANE_LINKER})
    else()
        set(candidates mold lld)
    endif()
    foreach(linker IN LISTS candidates)
        # The result is cached under a name per linker and compiler, so that a tree configured
        # again does not link the check program again.
        string(MAKE_C_IDENTIFIER "MORVANE_LINKS_WITH_${linker}_${CMAKE_CXX_COMPILER_ID}" found)
        check_linker_flag(CXX -fuse-ld=${linker} ${found})
        if(${found})
            set(${out} ${linker} PARENT_SCOPE)
            return()
        endif()
        if(MORVANE_LINKER)
            message(FATAL_ERROR "MORVANE_LINKER=${MORVANE_LINKER}: ${CMAKE_CXX_COMPILER} cannot link with it (-fuse-ld=${linker})")
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()
morvane_choose_linker(MORVANE_CHOSEN_LINKER)
if(MORVANE_CHOSEN_LINKER)
    add_link_options(-fuse-ld=${MORVANE_CHOSEN_LINKER})
    message(STATUS "Linking with ${MORVANE_CHOSEN_LINKER}")
else()
    message(STATUS "Linking with the compiler's default linker")
endif()

# The fuzz targets are built in the AddressSanitizer tree (MORVANE_SANITIZE), with clang: the
# system's libraries and modules carry the fuzzer's coverage, so that the fuzzer sees into what
# it drives, and the test programs run over the same libraries. The tests' own sources carry no
# coverage: nothing fuzzes them.
if(MORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MORVANE_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT MORVANE_SANITIZE)
        message(FATAL_ERROR "MORVANE_FUZZ needs MORVANE_SANITIZE=ON: the fuzz targets run under AddressSanitizer")
    endif()
endif()

# The ThreadSanitizer build (a tree of its own: it cannot be combined with AddressSanitizer).
# g++ warns that ThreadSanitizer does not model std::atomic_thread_fence; the fences we use
# order relaxed atomic accesses only, which it checks as atomics all the same.
if(MORVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-tsan)
    endif()
    add_link_options(-fsanitize=thread)
endif()

# morvane_fuzz_coverage(<target> [<folder>]): in a tree with the fuzz targets, the target's code
# carries the fuzzer's coverage (the sanitizers' runtime answers its hooks in programs without the
# fuzzer). The window layer, the UI library and the views are left out: no fuzz target reads
# through them, and the view and shell tests, which run them all the time, ran a tenth longer
# with it.
function(morvane_fuzz_coverage target)
    if(NOT MORVANE_FUZZ)
        return()
    endif()
    if(ARGC GREATER 1 AND ARGV1 MATCHES "^(platform/ui|platform/mfc|uilib|views/)")
        return()
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()

# morvane_fuzzer(<name> SOURCES ... DEPS ...): a libFuzzer program, built in a tree with the fuzz
# targets (MORVANE_FUZZ) and run by scripts/fuzz.
function(morvane_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT MORVANE_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    morvane_apply_options(${name})
    morvane_fuzz_coverage(${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# morvane_no_undefined(<target>): the shared library resolves every symbol at its link, but where
# clang's sanitizers leave their runtime to the program that loads it (the AddressSanitizer tree).
function(morvane_no_undefined target)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT (MORVANE_SANITIZE OR MORVANE_TSAN))
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

function(morvane_apply_options target)
    target_compile_options(${target} PRIVATE ${MORVANE_WARNINGS} ${MORVANE_COMMON_OPTIONS})
    if(MORVANE_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:platform_leak_suppressions>)
        endif()
    endif()
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # Every test program carries most of the system: compressed debug sections keep a
        # whole test tree within a small disk.
        target_link_options(${target} PRIVATE -Wl,--compress-debug-sections=zlib)
    endif()
endfunction()

# The layers. Every library and module has a layer: the place of its folder in MORVANE_FOLDERS
# (root CMakeLists.txt, lowest first), or of the entry its LAYER argument names. A library may
# link only libraries of lower layers; morvane_check_layers, run once every folder is read,
# fails the configuration on any link against that order (docs/layers.md).
function(morvane_set_layer target entry)
    list(FIND MORVANE_FOLDERS ${entry} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${target}: its layer '${entry}' is not listed in MORVANE_FOLDERS (root CMakeLists.txt)")
    endif()
    set_target_properties(${target} PROPERTIES MORVANE_LAYER ${entry} MORVANE_LAYER_INDEX ${index})
    set_property(GLOBAL APPEND PROPERTY MORVANE_LAYERED_TARGETS ${target})
endfunction()

function(morvane_check_layers)
    get_property(targets GLOBAL PROPERTY MORVANE_LAYERED_TARGETS)
    set(failures "")
    foreach(target IN LISTS targets)
        get_target_property(layer ${target} MORVANE_LAYER)
        get_target_property(index ${target} MORVANE_LAYER_INDEX)
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
        foreach(dep IN LISTS links interface_links)
            if(NOT dep OR dep STREQUAL target OR NOT TARGET ${dep})
                continue()
            endif()
            get_target_property(dep_index ${dep} MORVANE_LAYER_INDEX)
            if(dep_index STREQUAL "dep_index-NOTFOUND")
                continue()
            endif()
            # A module (a leaf nothing links) may also link the library of its own folder.
            get_target_property(leaf ${target} MORVANE_LAYER_LEAF)
            if(leaf AND dep_index EQUAL index)
                continue()
            endif()
            if(NOT dep_index LESS index)
                get_target_property(dep_layer ${dep} MORVANE_LAYER)
                list(APPEND failures "${target} (layer ${layer}) links ${dep} (layer ${dep_layer}), which is not below it")
            endif()
        endforeach()
    endforeach()
    if(failures)
        list(REMOVE_DUPLICATES failures)
        list(JOIN failures "\n  " text)
        message(FATAL_ERROR "Links against the library order (docs/layers.md, MORVANE_FOLDERS):\n  ${text}")
    endif()
endfunction()

# morvane_library(<name> [SHARED] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [LAYER <entry>])
# One library per source folder; the folder itself is its public include path. The system's
# folders build static libraries. The platform layer's folders build shared libraries, as the
# system libraries they stand in for are: the program and every module it loads then share one
# copy of the process-wide state (the COM class and library tables, the registry store, open
# files, named objects); SHARED does the same for a system folder whose state the modules share
# (shared/). LAYER places a library that a folder builds beside its own at another entry of
# MORVANE_FOLDERS.
function(morvane_library name)
    cmake_parse_arguments(ARG "SHARED" "LAYER" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_SHARED OR folder MATCHES "^platform/")
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    morvane_apply_options(${name})
    morvane_fuzz_coverage(${name} ${folder})
    if(MORVANE_SANITIZE)
        target_compile_options(${name} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${name} PUBLIC -fsanitize=address,undefined)
    endif()
    if(ARG_LAYER)
        morvane_set_layer(${name} ${ARG_LAYER})
    else()
        morvane_set_layer(${name} ${folder})
    endif()
endfunction()

# morvane_library_sources(<library> SOURCES ...): a folder whose classes belong to the library
# of another folder of the same layer (tracks/ builds into model) adds its sources and its
# include path to that library.
function(morvane_library_sources name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# morvane_module(<name> SOURCES ... [DEPS ...]): a shared library loaded by name at run time
# (a COM server, the resource library). Output lands in bin/ as lib<name>.so.
function(morvane_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    # A module binds its own symbols first, whatever the program that loads it exports.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    morvane_apply_options(${name})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    morvane_fuzz_coverage(${name} ${folder})
    list(FIND MORVANE_FOLDERS ${folder} index)
    if(NOT index EQUAL -1)
        morvane_set_layer(${name} ${folder})
        set_target_properties(${name} PROPERTIES MORVANE_LAYER_LEAF TRUE)
    endif()
endfunction()

# morvane_test(<name> [JACK] [SINGLE_THREAD] SOURCES ... [DEPS ...]): a GoogleTest executable
# run by CTest in groups of up to sixteen tests, one process a group (cmake/MorvaneTestGroups.cmake).
# Each test process gets its own temporary configuration folder, which the tests of its group
# share (see tests/support/TestMain.cpp).
# JACK: the program's tests start JACK test servers, which never run beside another process's
# (tests/support/JackTestServer.h); CTest runs them one at a time, so that a test waiting for
# the server never holds a slot that another test could use. Each counts as three of CTest's
# jobs: every cycle of its server passes through three processes (the server, the test and its
# MIDI peer), and on a machine CTest kept full the cycles waited for cores, so that the JACK
# MIDI tests' exchanges ran late and again (a minute for what takes two seconds on a quiet
# machine).
# SINGLE_THREAD: no test of the program starts a second thread (tests/support/ThreadCensus.h
# fails a test that does), so ThreadSanitizer has nothing to find in it: the ThreadSanitizer
# tree builds it only when asked and runs none of its tests; the other trees run them all.
# TSAN: the program's tests carry the CTest label "tsan", and the ThreadSanitizer run
# (scripts/tsan-select) runs them even where the thread census saw no thread or process of theirs.
# OWN_ALSA: the program's tests read tests/data/alsa/null-default.conf in place of the machine's
# ALSA configuration (a null "default" PCM and the kernel sequencer): they see the same sound
# devices on every machine, and a test process no longer loads the machine's ALSA plug-ins and
# card files at its start (under a sanitizer each load rescans the process's modules).
function(morvane_test name)
    cmake_parse_arguments(ARG "JACK;SINGLE_THREAD;TSAN;OWN_ALSA" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} morvane_test_main GTest::gtest GTest::gmock)
    set_property(GLOBAL APPEND PROPERTY MORVANE_TEST_TARGETS ${name})
    # A test program of the engine and above serves the gain/pan filter in process (the
    # gain/pan's own tests load its module instead).
    if(("engine" IN_LIST ARG_DEPS OR ARG_SOURCES MATCHES "EngineTestSupport.cpp|EngineClasses.cpp") AND NOT "panmix" IN_LIST ARG_DEPS)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/GainPanClass.cpp)
        target_link_libraries(${name} PRIVATE panmix)
    endif()
    morvane_apply_options(${name})
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # A position-dependent test program needs no dynamic relocations for the sanitizers'
        # many static records: about a quarter of its size.
        target_link_options(${name} PRIVATE -no-pie)
    endif()
    if(MORVANE_TSAN)
        # The test programs' own sources compile unoptimised under ThreadSanitizer: each test body
        # runs once, and optimised they took a third longer to compile. The libraries they link
        # (the system, the test plug-ins and support) stay optimised.
        target_compile_options(${name} PRIVATE -O0)
    endif()
    if(ARG_SINGLE_THREAD)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SingleThreadMark.cpp)
        if(MORVANE_TSAN)
            set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
            return()
        endif()
    endif()
    if(MORVANE_BUILD_ON_DEMAND)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    set(properties ENVIRONMENT "MORVANE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    if(ARG_JACK)
        list(APPEND properties RESOURCE_LOCK morvane_jack_server PROCESSORS 3)
    endif()
    if(ARG_TSAN)
        list(APPEND properties LABELS tsan)
    endif()
    if(ARG_OWN_ALSA)
        # One value without a semicolon, so that it passes through the discovery's property list.
        list(APPEND properties ENVIRONMENT_MODIFICATION "ALSA_CONFIG_PATH=set:${CMAKE_SOURCE_DIR}/tests/data/alsa/null-default.conf")
    endif()
    morvane_test_groups(${name} PROPERTIES ${properties})
endfunction()

# morvane_benchmark_target(<target>): a benchmark program, built by the target morvane_benchmarks
# (bench/CMakeLists.txt) and, but where the tree builds on demand, by the tree's default target.
function(morvane_benchmark_target name)
    add_dependencies(morvane_benchmarks ${name})
    if(MORVANE_BUILD_ON_DEMAND)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
endfunction()

# morvane_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark executable, built, never run by CTest.
function(morvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    morvane_benchmark_target(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    if("engine" IN_LIST ARG_DEPS OR ARG_SOURCES MATCHES "EngineTestSupport.cpp|EngineClasses.cpp")
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/GainPanClass.cpp)
        target_link_libraries(${name} PRIVATE panmix)
    endif()
    target_compile_options(${name} PRIVATE ${MORVANE_WARNINGS})
endfunction()

# Precompiled headers. The base layer's umbrella header reaches most sources, and GoogleTest's
# header every test source: parsed once per tree instead of once per source, they were about a
# fifth of a cold build's compile time (a tenth of a second left of half a second for the
# umbrella, of a second and a quarter for the test header). One precompiled header serves every
# library and module that sees the base layer, another every test program: g++ takes a
# precompiled header only with the same code-generation options, so the library one is built
# position-independent (-fPIC) and the test one as the test programs are (-fPIE). A source that
# forgets an include still compiles here: configure with -DMORVANE_PCH=OFF to see it fail.
# clang is given its precompiled header by an absolute path behind -Xclang, which the compiler
# cache cannot make relative: every source would miss the cache in any other checkout. Its trees
# compile without one (a heavy test source took as long with one as without).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(pch_default OFF)
else()
    set(pch_default ON)
endif()
option(MORVANE_PCH "Precompile the headers most sources include" ${pch_default})
if(MORVANE_PCH AND CCACHE_PROGRAM)
    # Through the compiler cache: g++ names the precompiled file in its preprocessed output,
    # and clang leaves the build time out of it, so that the cache can hash it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
endif()

# morvane_links_base(<target> <out>): <out> is TRUE when the target links the base layer
# directly or through its libraries (and so has the umbrella header on its include path).
function(morvane_links_base target out)
    set(seen "")
    set(queue ${target})
    set(found FALSE)
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        if(current STREQUAL "platform_base")
            set(found TRUE)
            break()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        get_target_property(imported ${current} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(links ${current} LINK_LIBRARIES)
        get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
        foreach(dep IN LISTS links interface_links)
            if(dep AND NOT dep MATCHES "^\\$<")
                list(APPEND queue ${dep})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# morvane_links_pkgconfig(<target> <out>): <out> is TRUE when the target links a pkg-config
# library directly. Such a library may add compile options of its own (SDL's -pthread defines
# _REENTRANT), with which g++ refuses a shared precompiled header, and its imported target is
# not visible here to read them: the target precompiles its headers itself, with its own options.
function(morvane_links_pkgconfig target out)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "PkgConfig::")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# morvane_precompile_headers(): run once every library and test program is declared.
function(morvane_precompile_headers)
    if(NOT MORVANE_PCH)
        return()
    endif()
    add_library(morvane_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/Precompiled.cpp)
    target_include_directories(morvane_pch PRIVATE ${CMAKE_SOURCE_DIR}/platform/base)
    morvane_apply_options(morvane_pch)
    if(MORVANE_SANITIZE)
        target_compile_options(morvane_pch PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    endif()
    target_precompile_headers(morvane_pch PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<Win32.h$<ANGLE-R>>)

    get_property(libraries GLOBAL PROPERTY MORVANE_LAYERED_TARGETS)
    foreach(target IN LISTS libraries)
        morvane_links_base(${target} sees_base)
        morvane_links_pkgconfig(${target} own)
        if(sees_base AND own)
            target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<Win32.h$<ANGLE-R>>)
        elseif(sees_base)
            target_precompile_headers(${target} REUSE_FROM morvane_pch)
        endif()
    endforeach()

    get_property(tests GLOBAL PROPERTY MORVANE_TEST_TARGETS)
    if(NOT tests)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_library(morvane_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/Precompiled.cpp)
    set_target_properties(morvane_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(morvane_test_pch PRIVATE -fPIE)
    if(MORVANE_TSAN)
        # As the test programs are compiled (morvane_test): g++ takes no header made optimised.
        target_compile_options(morvane_test_pch PRIVATE -O0)
    endif()
    target_include_directories(morvane_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/platform/base)
    target_link_libraries(morvane_test_pch PRIVATE GTest::gtest)
    morvane_apply_options(morvane_test_pch)
    if(MORVANE_SANITIZE)
        target_compile_options(morvane_test_pch PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    endif()
    target_precompile_headers(morvane_test_pch PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>
        $<$<COMPILE_LANGUAGE:CXX>:<Win32.h$<ANGLE-R>>)
    foreach(target IN LISTS tests)
        morvane_links_pkgconfig(${target} own)
        if(own)
            target_precompile_headers(${target} PRIVATE
                $<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>
                $<$<COMPILE_LANGUAGE:CXX>:<Win32.h$<ANGLE-R>>)
        else()
            target_precompile_headers(${target} REUSE_FROM morvane_test_pch)
        endif()
    endforeach()
endfunction()

# morvane_path_definitions(<target> <NAME>="<path>" ...): defines each macro, a file or folder of
# this build tree, as BuildTreePath("<its place in the tree>") (tests/support/BuildTreePath.h, which
# the sources naming it include): the program finds the tree at run time. The definition reads the
# same in every checkout, so that the target's sources hit the compiler cache wherever a checkout
# compiled them first; the path itself written into them made each a miss in any other checkout.
function(morvane_path_definitions target)
    foreach(definition IN LISTS ARGN)
        if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.+)\"$")
            message(FATAL_ERROR "morvane_path_definitions(${target}): '${definition}' is not NAME=\"path\"")
        endif()
        set(place "$<PATH:RELATIVE_PATH,${CMAKE_MATCH_2},${CMAKE_BINARY_DIR}>")
        target_compile_definitions(${target} PRIVATE "${CMAKE_MATCH_1}=BuildTreePath(\"${place}\")")
    endforeach()
    target_link_libraries(${target} PRIVATE morvane_build_tree)
endfunction()
