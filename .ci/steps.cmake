# ci_step(NAME [AFTER STEP...] [PROCESSORS N] [COST N] [LOCK NAME]
#         (FUNCTION FUNCTION [ARG...] | COMMAND COMMAND [ARG...]))
# declares one of CI's steps as a CTest test: it runs only once each step
# it comes AFTER has passed (each step is the fixture of those after it:
# one that failed or did not run leaves them not run, and CTest fails the
# run for each), takes PROCESSORS of the cores that `ctest --parallel`
# shares, is started before the steps of lower COST where both could
# start, never beside another step holding the same LOCK, and fails when it
# runs past CI_STEP_TIMEOUT seconds. A FUNCTION of .ci/steps.sh runs behind
# .ci/step (its log in CI_LOGS, what failed printed first); a COMMAND as
# it is, for what holds .ci/step itself.
function(ci_step name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROCESSORS;COST;LOCK" "AFTER;FUNCTION;COMMAND")
    if(arg_FUNCTION AND arg_COMMAND OR NOT (arg_FUNCTION OR arg_COMMAND) OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "ci_step(${name}): a FUNCTION or a COMMAND, and nothing else: ${ARGN}")
    endif()
    if(arg_FUNCTION)
        add_test(NAME "${name}" COMMAND bash "${CI_SOURCE_ROOT}/.ci/step" "${name}" ${arg_FUNCTION})
    else()
        add_test(NAME "${name}" COMMAND ${arg_COMMAND})
    endif()
    if(NOT arg_PROCESSORS)
        set(arg_PROCESSORS 1)
    endif()
    if(NOT arg_COST)
        set(arg_COST 0)
    endif()
    set_tests_properties("${name}" PROPERTIES
        WORKING_DIRECTORY "${CI_SOURCE_ROOT}"
        FIXTURES_SETUP "${name}"
        PROCESSORS ${arg_PROCESSORS}
        COST ${arg_COST}
        TIMEOUT ${CI_STEP_TIMEOUT}
        ENVIRONMENT "source_root=${CI_SOURCE_ROOT};CI_WORK=${CI_WORK};CI_LOGS=${CI_LOGS};share=${arg_PROCESSORS};CMAKE_BUILD_PARALLEL_LEVEL=${arg_PROCESSORS};CTEST_PARALLEL_LEVEL=${arg_PROCESSORS}")
    foreach(after IN LISTS arg_AFTER)
        if(NOT TEST "${after}")
            message(FATAL_ERROR "ci_step(${name}) comes after ${after}, which is no step declared before it")
        endif()
    endforeach()
    if(arg_AFTER)
        set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED "${arg_AFTER}")
    endif()
    if(arg_LOCK)
        set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${arg_LOCK}")
    endif()
endfunction()
