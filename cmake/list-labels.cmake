# cmake -DEXECUTABLE=path [-DEMULATOR=wine|...] -DLISTING=file -P list-labels.cmake
# Writes what a test executable lists of its cases' labels (--list-labels)
# into LISTING, run by EMULATOR (words separated by "|") if given.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${EXECUTABLE}" --list-labels
                OUTPUT_FILE "${LISTING}.part" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${EXECUTABLE} could not list its cases' labels: ${failed}")
endif()
file(RENAME "${LISTING}.part" "${LISTING}")
