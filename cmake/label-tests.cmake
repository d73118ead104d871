# Which program and which group each test case belongs to, from its name.
#
# A case names its program at the start of its last part
# ("Programs/FailedWrite.EndsWithStatusOneAndSaysWhy/squared_wide_OnFullDevice",
# the longest such name winning); a case that names none belongs to the
# program that its executable is named after (product_test: product).
# Its group is its suite's in tests/case-groups.txt, which says what each
# group asks of a program.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../tests/case-groups.txt" group_lines REGEX "^[A-Za-z]")
set(case_groups "")
set(suite_groups "") # Suite=group, ...
foreach(line IN LISTS group_lines)
    string(REGEX MATCH "^([A-Za-z]+) +([a-z]+)$" matched "${line}")
    set("group_of_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    list(APPEND case_groups "${CMAKE_MATCH_2}")
    list(APPEND suite_groups "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
endforeach()
list(REMOVE_DUPLICATES case_groups)

# list_cases(EXECUTABLE EMULATOR CASES_VAR): the full name of every case that
# the test executable lists (run by EMULATOR, a list, if not empty), as
# "Suite.Case/Parameter", without GoogleTest's comments.
function(list_cases executable emulator cases_var)
    execute_process(COMMAND ${emulator} "${executable}" --gtest_list_tests
                    OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
    if(listed)
        message(FATAL_ERROR "${executable} could not list its tests")
    endif()
    # "Suite." on a line of its own, then "  Case  # GetParam() = ..." lines.
    string(REPLACE "\r" "" listing "${listing}")
    string(REPLACE ";" "," listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(cases "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE " +#.*$" "" line "${line}")
        if(line MATCHES "^[^ ]")
            set(suite "${line}")
        elseif(line MATCHES "^  ([^ ]+)$")
            list(APPEND cases "${suite}${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${cases_var} "${cases}" PARENT_SCOPE)
endfunction()

# case_labels(EXECUTABLE CASE PROGRAMS PROGRAM_VAR GROUP_VAR): PROGRAMS is
# the list of programs; PROGRAM_VAR is left empty for a case of no program.
function(case_labels executable case programs program_var group_var)
    # Without the parameter that CTest's name may show after a " #".
    string(REGEX REPLACE " +#.*$" "" case "${case}")
    string(REGEX MATCH "[^/.]+\\.[^.]*$" suite_and_rest "${case}")
    string(REGEX REPLACE "\\..*$" "" suite "${suite_and_rest}")
    string(REGEX REPLACE ".*/" "" last "${case}")
    string(REGEX REPLACE "_test$" "" own "${executable}")

    set(program "")
    set(program_id "")
    if(NOT own STREQUAL "harness")
        foreach(candidate IN LISTS programs)
            string(MAKE_C_IDENTIFIER "${candidate}" id)
            string(LENGTH "${id}" length)
            string(LENGTH "${program_id}" longest)
            if((last STREQUAL id OR last MATCHES "^${id}_") AND length GREATER longest)
                set(program "${candidate}")
                set(program_id "${id}")
            endif()
        endforeach()
        list(FIND programs "${own}" own_at)
        if(NOT program AND own_at GREATER -1)
            set(program "${own}")
        endif()
    endif()

    if(own STREQUAL "harness")
        set(group harness)
    elseif(DEFINED "group_of_${suite}")
        set(group "${group_of_${suite}}")
    else()
        set(group dialogue)
    endif()
    set(${program_var} "${program}" PARENT_SCOPE)
    set(${group_var} "${group}" PARENT_SCOPE)
endfunction()

# Included by CTest after a test executable's cases are listed:
# label_tests(EXECUTABLE PROGRAMS ENVIRONMENT) gives each case of EXECUTABLE
# the labels of its program and its group, so that `ctest -L product` or
# `-L prompts` runs those alone, and the environment modifications given.
# PROGRAMS is the list of programs, separated by commas; ENVIRONMENT a list.
function(label_tests executable programs environment)
    string(REPLACE "," ";" programs "${programs}")
    foreach(test IN LISTS ${executable}_TESTS)
        case_labels("${executable}" "${test}" "${programs}" program group)
        set(labels ${program} ${group})
        set_tests_properties("${test}" PROPERTIES LABELS "${labels}"
                                                  ENVIRONMENT_MODIFICATION "${environment}")
    endforeach()
endfunction()
