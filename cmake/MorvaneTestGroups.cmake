# morvane_test_groups(<target> [TEST_FILTER <filter>] [PROPERTIES <name> <value> ...]): registers
# the GoogleTest tests of <target> with CTest in groups, each group one process running up to
# MORVANE_TEST_GROUP_SIZE tests: a part of a larger suite, or small suites of the program that
# follow each other (cmake/MorvaneTestGroupsDiscover.cmake, run after each link). A test process
# pays its start (the sanitizer runtime over a large program, the plug-ins registered) once for
# its group instead of once per test.
# The suites of tests/isolated-suites.txt are registered one process per test, under the test's
# own name; the ThreadSanitizer tree leaves out the tests of tests/tsan-skip.txt.
# A group's CTest name is its suites' ("Suite", "SuiteA,SuiteB", or "Suite[2/3]" where a suite is
# split); ctest -R Suite runs it, and the program's --gtest_filter runs one test of it.
set(MORVANE_TEST_GROUP_SIZE 16 CACHE STRING "Most tests that CTest runs in one process")

function(morvane_test_groups target)
    cmake_parse_arguments(ARG "" "TEST_FILTER" "PROPERTIES" ${ARGN})
    get_property(count GLOBAL PROPERTY MORVANE_TEST_GROUP_FILES)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(GLOBAL PROPERTY MORVANE_TEST_GROUP_FILES ${count})
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_${count}.cmake")
    set(skip_file "")
    if(MORVANE_TSAN)
        set(skip_file "${CMAKE_SOURCE_DIR}/tests/tsan-skip.txt")
    endif()
    # The properties reach the script as one argument; each value is one word without a
    # semicolon (morvane_test's ENVIRONMENT_MODIFICATION keeps to that).
    string(REPLACE ";" "|" properties "${ARG_PROPERTIES}")
    set(list_tests ${CMAKE_COMMAND}
        -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
        -D "TEST_FILTER=${ARG_TEST_FILTER}"
        -D "WORKING_DIRECTORY=${CMAKE_BINARY_DIR}/bin"
        -D "CTEST_FILE=${ctest_file}"
        -D "RESULTS_DIR=${CMAKE_BINARY_DIR}/test-results"
        -D "GROUP_SIZE=${MORVANE_TEST_GROUP_SIZE}"
        -D "ISOLATED_FILE=${CMAKE_SOURCE_DIR}/tests/isolated-suites.txt"
        -D "SKIP_FILE=${skip_file}"
        -D "TEST_PROPERTIES=${properties}"
        -P "${CMAKE_SOURCE_DIR}/cmake/MorvaneTestGroupsDiscover.cmake")
    # Listed after each link of the program, so that building the program alone
    # (cmake --build --target <program>) gives CTest its tests; and again when either list or the
    # listing script changes (the program built first).
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${list_tests} VERBATIM)
    add_custom_command(OUTPUT "${ctest_file}"
        COMMAND ${list_tests}
        DEPENDS "${CMAKE_SOURCE_DIR}/tests/isolated-suites.txt" ${skip_file}
            "${CMAKE_SOURCE_DIR}/cmake/MorvaneTestGroupsDiscover.cmake"
        VERBATIM)
    # A program built only when named (MORVANE_BUILD_ON_DEMAND) has its listing built with it.
    get_target_property(on_demand ${target} EXCLUDE_FROM_ALL)
    if(on_demand)
        add_custom_target(${target}_groups_${count} DEPENDS "${ctest_file}")
    else()
        add_custom_target(${target}_groups_${count} ALL DEPENDS "${ctest_file}")
    endif()
    add_dependencies(${target}_groups_${count} ${target})
    set_property(GLOBAL APPEND PROPERTY MORVANE_TEST_GROUP_TARGETS "${target} ${target}_groups_${count}")
    # CTest reads the file when it exists (a tree whose programs are not built yet has no tests).
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_${count}_include.cmake"
        "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
        "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_${count}_include.cmake")
endfunction()

# morvane_write_test_programs(): run once every test program is declared. Writes
# test-programs.txt at the top of the tree, a line "<program> <its listing's target>" for each
# listing of a test program whose tests CTest runs here, so that a script can build the programs
# of the tests it means to run, each with its listing (scripts/tsan).
function(morvane_write_test_programs)
    get_property(lines GLOBAL PROPERTY MORVANE_TEST_GROUP_TARGETS)
    list(JOIN lines "\n" text)
    file(WRITE "${CMAKE_BINARY_DIR}/test-programs.txt" "${text}\n")
endfunction()
