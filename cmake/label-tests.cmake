# Included by CTest after a test executable's cases are registered:
# label_tests(EXECUTABLE LISTING) gives each case of EXECUTABLE the labels
# that the executable itself lists for it (LISTING, which the build wrote:
# "Suite.Case<TAB>label;label" a line), so that `ctest -L product` or
# `-L prompts` runs those alone. read_listing(LISTING PREFIX) sets
# PREFIX_cases to the cases, and PREFIX_labels_<case as an identifier> to
# each one's labels.
macro(read_listing listing prefix)
    file(STRINGS "${listing}" listing_lines ENCODING UTF-8)
    set(${prefix}_cases "")
    foreach(listing_line IN LISTS listing_lines)
        string(REPLACE "\r" "" listing_line "${listing_line}")
        string(FIND "${listing_line}" "\t" listing_tab)
        if(listing_tab GREATER 0)
            string(SUBSTRING "${listing_line}" 0 ${listing_tab} listing_case)
            math(EXPR listing_after "${listing_tab} + 1")
            string(SUBSTRING "${listing_line}" ${listing_after} -1 listing_labels)
            list(APPEND ${prefix}_cases "${listing_case}")
            string(MAKE_C_IDENTIFIER "${listing_case}" listing_key)
            set(${prefix}_labels_${listing_key} "${listing_labels}")
        endif()
    endforeach()
endmacro()

function(label_tests executable listing)
    read_listing("${listing}" listed)
    foreach(test IN LISTS ${executable}_TESTS)
        # Without the parameter that CTest's name may show after a " #".
        string(REGEX REPLACE " +#.*$" "" case "${test}")
        string(MAKE_C_IDENTIFIER "${case}" key)
        if(DEFINED listed_labels_${key})
            set_tests_properties("${test}" PROPERTIES LABELS "${listed_labels_${key}}")
        endif()
    endforeach()
endfunction()
