# The programs and their tests are Windows programs here, cross-built on
# Linux: the tests run under Wine, each test executable started by it
# (CMake's cross-compiling emulator), and they run the programs as Windows
# does.
include("${PROJECT_SOURCE_DIR}/cmake/require-program.cmake")
require_program(WINE wine "wine wine64")
require_program(WINESERVER wineserver "wine wine64")
# Wine's preloader reserves the fixed addresses that Windows programs need
# before anything else is mapped. Without it the C library's heap is placed
# at random in the first gigabyte above Wine's loader, and now and then on
# the page that Windows shares with every program (0x7ffe0000): one Wine
# start in a few thousand then ends with status 1 before the program runs,
# having said why only in a note that WINEDEBUG=-all keeps quiet.
require_program(WINE_PRELOADER wine64-preloader wine64-preloader /usr/lib/wine)

# Wine keeps its own prefix in the build tree, away from the user's home,
# keeps its notes off standard error, and does not offer to install Mono and
# Gecko, which console programs do not need. GoogleTest writes no colours,
# which a terminal would show under Wine as escapes.
set(wine_environment
    "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "GTEST_COLOR=no")
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_environment} "${WINE}")

# The prefix is made whole, and all that Wine started for it has ended,
# before any test executable runs, its listing of tests included.
add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/wine-prefix/system.reg"
    COMMAND env ${wine_environment} sh "${CMAKE_CURRENT_LIST_DIR}/make-prefix.sh" "${WINE}" "${WINESERVER}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make-prefix.sh"
    COMMENT "Making the Wine prefix"
    VERBATIM)
add_custom_target(wine_prefix DEPENDS "${PROJECT_BINARY_DIR}/wine-prefix/system.reg")

# One Wine server for the whole test run, started before the first test;
# it ends by itself once the run is over.
set(PROGRAM_FIXTURE wine)
add_test(NAME wine_start
         COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/start-wine.sh" "${WINESERVER}" "${WINE}" "$<TARGET_FILE:helper>" args)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")

# A test executable run on a terminal keeps its own console through the
# dialogues that it shows on consoles of their own.
add_test(NAME console_kept_on_terminal
         COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/on-terminal.sh" "${WINE}" "$<TARGET_FILE:conventions_test>"
                 "*product_OnTerminal:*squared_OnTerminal:*product_OverPipes:*product_FromClosedInput")
set_tests_properties(console_kept_on_terminal PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}" TIMEOUT 120 LABELS controls)
