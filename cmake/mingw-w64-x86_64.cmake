# Cross-builds 64-bit Windows programs on Linux with MinGW-w64
# (Debian: g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
# The POSIX thread model, which GoogleTest needs (std::mutex).
include("${CMAKE_CURRENT_LIST_DIR}/require-program.cmake")
require_program(mingw_cxx ${triple}-g++-posix g++-mingw-w64-x86-64-posix)
require_program(mingw_cc ${triple}-gcc-posix gcc-mingw-w64-x86-64-posix)
set(CMAKE_C_COMPILER ${mingw_cc})
set(CMAKE_CXX_COMPILER ${mingw_cxx})
set(CMAKE_RC_COMPILER ${triple}-windres)

# Libraries and headers come from the MinGW-w64 tree; tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
