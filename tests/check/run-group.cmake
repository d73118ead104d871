# cmake -DPROGRAM=product -DGROUP=dialogue -DPROGRAMS=a,b,... -DEXECUTABLES=x|y
#       [-DEMULATOR=wine|...] -DRESULTS=DIR -P run-group.cmake
# Runs the cases of one program and one group from each test executable,
# as GoogleTest lists them, and says how many passed and failed, with the
# first failure in full; all the failures go to DIR/PROGRAM.GROUP.failures,
# and the counts to DIR/PROGRAM.GROUP.counts, for the summary.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/label-tests.cmake")

string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "|" ";" executables "${EXECUTABLES}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY "${RESULTS}")

set(passed 0)
set(failed 0)
set(first_failure "")
set(all_failures "")
foreach(executable IN LISTS executables)
    get_filename_component(name "${executable}" NAME_WE)
    list_cases("${executable}" "${emulator}" cases)
    set(selected "")
    foreach(case IN LISTS cases)
        case_labels("${name}" "${case}" "${programs}" program group)
        if(program STREQUAL PROGRAM AND group STREQUAL GROUP)
            list(APPEND selected "${case}")
        endif()
    endforeach()
    if(NOT selected)
        continue()
    endif()

    # Relative, in ASCII: a Windows test under Wine takes its arguments in
    # the ANSI code page.
    list(JOIN selected ":" filter)
    set(report "${PROGRAM}.${GROUP}.${name}.json")
    file(REMOVE "${RESULTS}/${report}")
    execute_process(COMMAND ${emulator} "${executable}" "--gtest_filter=${filter}" "--gtest_output=json:${report}"
                            --gtest_color=no
                    WORKING_DIRECTORY "${RESULTS}" OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE ran)
    if(NOT EXISTS "${RESULTS}/${report}")
        file(WRITE "${RESULTS}/${PROGRAM}.${GROUP}.failures" "${output}")
        message(FATAL_ERROR "${executable} ended before it reported its cases (status ${ran}); "
                            "what it wrote is in ${RESULTS}/${PROGRAM}.${GROUP}.failures")
    endif()
    file(READ "${RESULTS}/${report}" json)
    string(JSON suites LENGTH "${json}" testsuites)
    math(EXPR last_suite "${suites} - 1")
    foreach(s RANGE ${last_suite})
        string(JSON suite_name GET "${json}" testsuites ${s} name)
        string(JSON tests LENGTH "${json}" testsuites ${s} testsuite)
        math(EXPR last_test "${tests} - 1")
        foreach(t RANGE ${last_test})
            string(JSON test_name GET "${json}" testsuites ${s} testsuite ${t} name)
            string(JSON failures ERROR_VARIABLE no_failures LENGTH "${json}" testsuites ${s} testsuite ${t} failures)
            if(no_failures OR failures EQUAL 0)
                math(EXPR passed "${passed} + 1")
                continue()
            endif()
            math(EXPR failed "${failed} + 1")
            set(said "")
            math(EXPR last_failure "${failures} - 1")
            foreach(f RANGE ${last_failure})
                string(JSON message GET "${json}" testsuites ${s} testsuite ${t} failures ${f} failure)
                # Without the source file and line that GoogleTest puts first.
                string(REGEX REPLACE "^[^\n]*:[0-9]+\n" "" message "${message}")
                string(STRIP "${message}" message)
                string(APPEND said "${message}\n")
            endforeach()
            set(entry "${PROGRAM}, ${GROUP}: ${suite_name}.${test_name}\n${said}")
            string(APPEND all_failures "${entry}")
            if(NOT first_failure)
                set(first_failure "${entry}")
            endif()
        endforeach()
    endforeach()
endforeach()

file(WRITE "${RESULTS}/${PROGRAM}.${GROUP}.failures" "${all_failures}")
file(WRITE "${RESULTS}/${PROGRAM}.${GROUP}.counts" "${passed} ${failed}\n")
if(first_failure)
    message("${first_failure}")
endif()
message("${PROGRAM}, ${GROUP}: ${passed} passed, ${failed} failed")
