# Helpers that keep every folder's CMakeLists.txt short and alike.

set(MORVANE_WARNINGS -Wall -Wextra)
# g++ 12 takes short std::basic_string copies for overlapping memcpy calls once it inlines them
# at -O3 (a false -Wrestrict, fixed in g++ 13): the optimised build leaves that warning out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND MORVANE_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()
# No STB_GNU_UNIQUE symbols: they would make every server library impossible to unload.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(MORVANE_COMMON_OPTIONS -fno-gnu-unique)
endif()

# The fuzz build: every target carries the fuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzzer sees into the libraries it drives.
if(MORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MORVANE_FUZZ needs clang: CC=clang CXX=clang++ cmake ...")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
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

function(morvane_apply_options target)
    target_compile_options(${target} PRIVATE ${MORVANE_WARNINGS} ${MORVANE_COMMON_OPTIONS})
    if(MORVANE_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# morvane_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per source folder; the folder itself is its public include path. The system's
# folders build static libraries. The platform layer's folders build shared libraries, as the
# system libraries they stand in for are: the program and every module it loads then share one
# copy of the process-wide state (the COM class and library tables, the registry store, open
# files, named objects).
function(morvane_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^platform/")
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    morvane_apply_options(${name})
    if(MORVANE_SANITIZE)
        target_compile_options(${name} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${name} PUBLIC -fsanitize=address,undefined)
    endif()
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
endfunction()

# morvane_test(<name> SOURCES ... [DEPS ...]): a GoogleTest executable run by CTest.
# Each test process gets its own temporary configuration folder (see tests/support/TestMain.cpp).
function(morvane_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} morvane_test_main GTest::gtest GTest::gmock)
    morvane_apply_options(${name})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "MORVANE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# morvane_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark executable, built, never run by CTest.
function(morvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_options(${name} PRIVATE ${MORVANE_WARNINGS})
endfunction()
