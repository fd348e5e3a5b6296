# Run after a test program is linked (morvane_test_groups in MorvaneTestGroups.cmake): lists the
# program's GoogleTest tests and writes the CTest file that registers them as groups, each group
# one process running up to GROUP_SIZE tests, in the order the program lists them. A suite larger
# than GROUP_SIZE is split into parts of even size; smaller suites that follow each other share a
# group while their tests fit in GROUP_SIZE (a process's start costs about as much as a small
# suite's tests).
# Tests of a suite named in ISOLATED_FILE are registered one process each, under their own name.
# Tests named in SKIP_FILE are left out (the ThreadSanitizer tree's tests/tsan-skip.txt).
# Each group writes GoogleTest's XML report to RESULTS_DIR, where scripts/test-results reads each
# test's time and the suite's counts.
# Variables: TEST_EXECUTABLE, TEST_FILTER, WORKING_DIRECTORY, CTEST_FILE, RESULTS_DIR,
# GROUP_SIZE, ISOLATED_FILE, SKIP_FILE, TEST_PROPERTIES.
cmake_minimum_required(VERSION 3.20)

# The first word of each line of a list file that is not a comment.
function(read_names file out)
    set(names "")
    if(file AND EXISTS "${file}")
        file(STRINGS "${file}" lines)
        foreach(line IN LISTS lines)
            if(line MATCHES "^([^# \t][^ \t]*)")
                list(APPEND names "${CMAKE_MATCH_1}")
            endif()
        endforeach()
    endif()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The program's link lists it (a step after the link) and so does the listing's own target, which
# runs after the link when the listing was missing or a list changed: in a fresh tree both ran,
# and each listing starts the program under its sanitizer (about a second in the
# ThreadSanitizer tree). A listing newer than the program, the lists and this script is kept.
set(current TRUE)
foreach(input IN ITEMS "${TEST_EXECUTABLE}" "${ISOLATED_FILE}" "${SKIP_FILE}" "${CMAKE_CURRENT_LIST_FILE}")
    if(input AND (NOT EXISTS "${CTEST_FILE}" OR "${input}" IS_NEWER_THAN "${CTEST_FILE}"))
        set(current FALSE)
    endif()
endforeach()
if(current)
    return()
endif()

read_names("${ISOLATED_FILE}" isolated)
string(REPLACE "|" ";" TEST_PROPERTIES "${TEST_PROPERTIES}")
read_names("${SKIP_FILE}" skipped)

set(filter_arg "")
if(TEST_FILTER)
    set(filter_arg "--gtest_filter=${TEST_FILTER}")
endif()
# A listing allocates nothing worth a leak check: under AddressSanitizer the check was a third of
# each listing's time, paid again after every link.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_arg}
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                TIMEOUT 60
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${status}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." (maybe "  # TypeParam = ...") a line, then "  Name" (maybe
# "  # GetParam() = ...") for each of its tests.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_|/DISABLED_")
            set(suite "")
        else()
            list(APPEND suites "${suite}")
            set(tests_${suite} "")
        endif()
    elseif(suite AND line MATCHES "^  ([^ #][^ ]*)")
        set(test "${CMAKE_MATCH_1}")
        if(NOT test MATCHES "^DISABLED_" AND NOT "${suite}.${test}" IN_LIST skipped)
            list(APPEND tests_${suite} "${test}")
        endif()
    endif()
endforeach()

get_filename_component(program "${TEST_EXECUTABLE}" NAME)
set(script "")
# add_one(<name> <filter> <result file> <members>): one CTest test running the filter's tests in one
# process. A group's time limit grows with its tests (CTest's --timeout is one test's).
macro(add_one name filter result members)
    string(APPEND script
           "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==] "
           "[==[--gtest_output=xml:${RESULTS_DIR}/${result}.xml]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]")
    foreach(property IN LISTS TEST_PROPERTIES)
        string(APPEND script " [==[${property}]==]")
    endforeach()
    if(${members} GREATER 1)
        math(EXPR limit "300 + 60 * ${members}")
        string(APPEND script " TIMEOUT ${limit}")
    endif()
    string(APPEND script ")\n")
endmacro()
# A file name for a test or group name: letters, digits, '-' and '_' kept.
macro(result_name out name)
    string(REGEX REPLACE "[^A-Za-z0-9_-]" "_" ${out} "${program}-${name}")
endmacro()

# Small suites waiting to share a group: their names and filter, and how many tests they hold.
set(pending_names "")
set(pending_filter "")
set(pending_count 0)
# flush_pending(): registers the waiting small suites as one group, named after its suites
# ("A,B,C"; ctest -R B runs it) with a report file named after the first ("program-A_and_2").
macro(flush_pending)
    if(pending_count GREATER 0)
        list(LENGTH pending_names pending_suites)
        list(GET pending_names 0 first)
        if(pending_suites EQUAL 1)
            result_name(result "${first}")
        else()
            math(EXPR others "${pending_suites} - 1")
            result_name(result "${first}_and_${others}")
        endif()
        string(REPLACE ";" "," name "${pending_names}")
        add_one("${name}" "${pending_filter}" "${result}" ${pending_count})
    endif()
    set(pending_names "")
    set(pending_filter "")
    set(pending_count 0)
endmacro()

foreach(suite IN LISTS suites)
    set(tests "${tests_${suite}}")
    list(LENGTH tests count)
    if(count EQUAL 0)
        continue()
    endif()
    if(suite IN_LIST isolated)
        foreach(test IN LISTS tests)
            result_name(result "${suite}.${test}")
            add_one("${suite}.${test}" "${suite}.${test}" "${result}" 1)
        endforeach()
        continue()
    endif()
    if(NOT count GREATER GROUP_SIZE)
        math(EXPR together "${pending_count} + ${count}")
        if(together GREATER GROUP_SIZE)
            flush_pending()
        endif()
        list(APPEND pending_names "${suite}")
        foreach(test IN LISTS tests)
            if(pending_filter)
                string(APPEND pending_filter ":")
            endif()
            string(APPEND pending_filter "${suite}.${test}")
        endforeach()
        math(EXPR pending_count "${pending_count} + ${count}")
        continue()
    endif()
    # The suite in parts of even size, none larger than GROUP_SIZE.
    math(EXPR parts "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
    math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
    set(part 0)
    set(index 0)
    while(index LESS count)
        math(EXPR part "${part} + 1")
        set(filter "")
        set(taken 0)
        while(index LESS count AND taken LESS size)
            list(GET tests ${index} test)
            if(filter)
                string(APPEND filter ":")
            endif()
            string(APPEND filter "${suite}.${test}")
            math(EXPR index "${index} + 1")
            math(EXPR taken "${taken} + 1")
        endwhile()
        result_name(result "${suite}[${part}/${parts}]")
        add_one("${suite}[${part}/${parts}]" "${filter}" "${result}" ${taken})
    endwhile()
endforeach()
flush_pending()

file(WRITE "${CTEST_FILE}" "${script}")
