# Included by CTest after a test executable's cases are listed:
# label_tests(EXECUTABLE PROGRAMS) gives each case of EXECUTABLE the label of
# the program it runs, so that `ctest -L product` runs product's cases alone.
# A case names its program at the start of its last part
# ("Programs/FailedWrite.EndsWithStatusOneAndSaysWhy/squared_wide_OnFullDevice",
# the longest such name winning); a case that names none belongs to the
# program that its executable is named after (product_test: product).
# PROGRAMS is the list of programs, separated by commas.
function(label_tests executable programs)
    string(REPLACE "," ";" programs "${programs}")
    string(REGEX REPLACE "_test$" "" own "${executable}")
    foreach(test IN LISTS ${executable}_TESTS)
        # Without the parameter that CTest's name may show after a " #".
        string(REGEX REPLACE " +#.*$" "" case "${test}")
        string(REGEX REPLACE ".*/" "" case "${case}")
        set(label "")
        set(label_id "")
        foreach(program IN LISTS programs)
            string(MAKE_C_IDENTIFIER "${program}" id)
            string(LENGTH "${id}" length)
            string(LENGTH "${label_id}" longest)
            if((case STREQUAL id OR case MATCHES "^${id}_") AND length GREATER longest)
                set(label "${program}")
                set(label_id "${id}")
            endif()
        endforeach()
        list(FIND programs "${own}" own_at)
        if(NOT label AND own_at GREATER -1)
            set(label "${own}")
        endif()
        if(label)
            set_tests_properties("${test}" PROPERTIES LABELS "${label}")
        endif()
    endforeach()
endfunction()
