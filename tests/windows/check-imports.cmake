# cmake -DOBJDUMP=... -DPROGRAM=x.exe -DRUNTIME=mingw|ucrt -P check-imports.cmake
# Fails unless every DLL that the program imports comes with Windows itself,
# and its C runtime is the one named: msvcrt.dll for MinGW's, the Universal
# C Runtime's DLLs for the UCRT, and not the other.
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "${PROGRAM} imports no DLL at all: not a Windows program?")
endif()
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(RUNTIME STREQUAL "ucrt")
        set(allowed "^(kernel32\\.dll|ucrtbase\\.dll|api-ms-win-.*\\.dll)$")
    else()
        set(allowed "^(kernel32\\.dll|msvcrt\\.dll)$")
    endif()
    if(NOT dll MATCHES "${allowed}")
        message(FATAL_ERROR "${dll}: not a DLL of a stock Windows machine, or another C runtime's, "
                            "and ${PROGRAM} imports it")
    endif()
    message(STATUS "${PROGRAM} imports ${dll}")
endforeach()
