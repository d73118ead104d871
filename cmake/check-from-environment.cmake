# cmake -DBUILD=DIR -DCONFIG=Release -DJOBS=N -DCHECKER=path -DTARGETS=a|b
#       [-DCONSOLE_HOST=path] -DOUT=DIR -P check-from-environment.cmake
# The one test of the check workflows, a thin wrapper of check-hand-ins:
# builds it (and the Windows console host that --windows runs the programs behind) with JOBS
# jobs, then checks the folder that PROGRAM_DIR names into OUT, with the
# options that CHECK_OPTIONS gives, as a shell would split them. Fails if
# the check does.
cmake_minimum_required(VERSION 3.25)
if("$ENV{PROGRAM_DIR}" STREQUAL "")
    message(FATAL_ERROR "PROGRAM_DIR is not set: name the folder of hand-ins, as in "
                        "PROGRAM_DIR=<folder> cmake --workflow --preset check")
endif()
string(REPLACE "|" ";" targets "${TARGETS}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --config "${CONFIG}" --parallel "${JOBS}"
                        --target ${targets}
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "check-hand-ins could not be built")
endif()
separate_arguments(options NATIVE_COMMAND "$ENV{CHECK_OPTIONS}")
set(windows "")
if(CONSOLE_HOST)
    set(windows --windows --console-host "${CONSOLE_HOST}")
endif()
execute_process(COMMAND "${CHECKER}" ${windows} --out "${OUT}" ${options} "$ENV{PROGRAM_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "check-hand-ins ended with status ${status}: 1 if a hand-in did not pass, 2 if the check "
                        "could not run")
endif()
