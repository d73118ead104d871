# A check of hand-ins: HANDIN_DIR is a folder of a student's programs, each
# named after one of this project's. A source (product.c, product.cpp) is
# compiled with this build's compiler, as C or C++ by its extension, with
# the programs' warnings shown but not as errors; a program already built
# (product, product.exe) is run as it is. Each handed-in program's cases
# then run group by group (cmake/label-tests.cmake), and a summary ends the
# run; a program not handed in is named there, and nothing of it runs.

if(NOT IS_DIRECTORY "${HANDIN_DIR}")
    message(FATAL_ERROR "PROGRAM_DIR: ${HANDIN_DIR} is not a folder")
endif()
enable_language(C)

set(handin_build_dir "${PROJECT_BINARY_DIR}/handed-in")
set(handin_results "${PROJECT_BINARY_DIR}/check-results")
get_property(all_programs GLOBAL PROPERTY PROGRAMS)
set(handed_in "")
set(handin_targets "")
foreach(program IN LISTS all_programs)
    set(target "handin_${program}")
    if(EXISTS "${HANDIN_DIR}/${program}.c")
        set(source "${HANDIN_DIR}/${program}.c")
    elseif(EXISTS "${HANDIN_DIR}/${program}.cpp")
        set(source "${HANDIN_DIR}/${program}.cpp")
    elseif(EXISTS "${HANDIN_DIR}/${program}${CMAKE_EXECUTABLE_SUFFIX}")
        set(source "")
        add_custom_target("${target}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${handin_build_dir}"
            COMMAND "${CMAKE_COMMAND}" -E copy "${HANDIN_DIR}/${program}${CMAKE_EXECUTABLE_SUFFIX}" "${handin_build_dir}"
            VERBATIM)
    else()
        continue()
    endif()
    if(source)
        add_executable("${target}" "${source}")
        # One folder for every configuration: $<1:...> keeps Visual Studio's
        # Release/ and Debug/ out of it.
        set_target_properties("${target}" PROPERTIES OUTPUT_NAME "${program}"
                                                     RUNTIME_OUTPUT_DIRECTORY "$<1:${handin_build_dir}>")
        target_link_libraries("${target}" PRIVATE program_options)
        set_target_properties("${target}" PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
        target_compile_options("${target}" PRIVATE $<IF:$<C_COMPILER_ID:MSVC>,/WX-,-Wno-error>)
    endif()
    list(APPEND handed_in "${program}")
    list(APPEND handin_targets "${target}")
endforeach()
if(NOT handed_in)
    list(JOIN all_programs ", " names)
    message(FATAL_ERROR "PROGRAM_DIR: ${HANDIN_DIR} holds none of the programs (${names}), as .c, .cpp or built")
endif()

# add_handin_checks(): once the test executables are known (in
# test_executable_paths, run by test_emulator), a test for each handed-in
# program and group, and the summary after them all.
function(add_handin_checks)
    get_property(all_programs GLOBAL PROPERTY PROGRAMS)
    list(JOIN all_programs "," programs)
    set(here "${PROJECT_SOURCE_DIR}/tests/check")

    add_test(NAME check_start COMMAND "${CMAKE_COMMAND}" -E rm -rf "${handin_results}")
    set_tests_properties(check_start PROPERTIES FIXTURES_SETUP handins)
    foreach(program IN LISTS handed_in)
        foreach(group IN ITEMS dialogue prompts errors)
            add_test(NAME "${program}/${group}"
                     COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=${program}" "-DGROUP=${group}" "-DPROGRAMS=${programs}"
                             "-DEXECUTABLES=${test_executable_paths}" "-DEMULATOR=${test_emulator}"
                             "-DRESULTS=${handin_results}"
                             -P "${here}/run-group.cmake")
            set_tests_properties("${program}/${group}" PROPERTIES
                LABELS "${program};${group}"
                FIXTURES_REQUIRED "handins;${PROGRAM_FIXTURE}"
                ENVIRONMENT_MODIFICATION "${run_settings}"
                FAIL_REGULAR_EXPRESSION ", [1-9][0-9]* failed")
        endforeach()
    endforeach()
    add_test(NAME check_summary
             COMMAND "${CMAKE_COMMAND}" "-DPROGRAMS=${programs}" "-DRESULTS=${handin_results}"
                     -P "${here}/summary.cmake")
    set_tests_properties(check_summary PROPERTIES FIXTURES_CLEANUP handins
                                                  FAIL_REGULAR_EXPRESSION "[1-9][0-9]* failed")
endfunction()
