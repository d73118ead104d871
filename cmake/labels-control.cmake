# cmake -DCTEST=ctest -DEXECUTABLE=path -DPROGRAMS=a,b,... [-DEMULATOR=wine|...]
#       -DWORK=DIR -P labels-control.cmake
# A control of verify-labels.cmake: in a build made up in DIR, where one case
# that EXECUTABLE lists carries another program's label and another is not
# registered at all, the check must fail and name both faults.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/label-tests.cmake")

string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(executable_name "${EXECUTABLE}" NAME_WE)
list_cases("${EXECUTABLE}" "${emulator}" cases)
list(GET cases 0 mislabelled)
list(GET cases 1 unregistered)

set(registrations "")
foreach(case IN LISTS cases)
    if(case STREQUAL unregistered)
        continue()
    endif()
    case_labels("${executable_name}" "${case}" "${programs}" program group)
    if(case STREQUAL mislabelled)
        set(right "${program}")
        list(REMOVE_ITEM programs "${right}")
        list(GET programs 0 program)
        set(wrong "${program}")
    endif()
    string(APPEND registrations "add_test([==[${case}]==] \"${CMAKE_COMMAND}\" -E true)\n"
                                "set_tests_properties([==[${case}]==] PROPERTIES LABELS [==[${program};${group}]==])\n")
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/CTestTestfile.cmake" "${registrations}")

execute_process(COMMAND "${CMAKE_COMMAND}" "-DCTEST=${CTEST}" "-DBUILD=${WORK}" "-DPROGRAMS=${PROGRAMS}"
                        "-DEXECUTABLES=${EXECUTABLE}" "-DEMULATOR=${EMULATOR}"
                        -P "${CMAKE_CURRENT_LIST_DIR}/verify-labels.cmake"
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
set(faults "")
if(NOT failed)
    list(APPEND faults "the check passed")
endif()
string(FIND "${said}" "not registered with CTest: ${unregistered}\n" at)
if(at EQUAL -1)
    list(APPEND faults "it did not say that ${unregistered} is not registered")
endif()
string(FIND "${said}" "labelled \"${wrong}\" instead of \"${right}\": ${mislabelled}\n" at)
if(at EQUAL -1)
    list(APPEND faults "it did not say that ${mislabelled} is labelled ${wrong}")
endif()
if(faults)
    list(JOIN faults "; " faults)
    message(FATAL_ERROR "${said}\nWith a case mislabelled and one not registered, ${faults}.")
endif()
message("a case mislabelled and one not registered: the check failed, naming both")
