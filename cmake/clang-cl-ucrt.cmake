# Cross-builds 64-bit Windows programs on Linux against Microsoft's Universal
# C Runtime, which Visual Studio links: clang-cl, which CMake takes for MSVC,
# with lld-link, Wine's CRT headers and import libraries, and libc++'s
# headers for <cstdio>. The programs import only the UCRT's
# api-ms-win-crt-*.dll; no MSVC standard library is needed, nor one there
# to link (so this builds the programs, not the tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# Debian's LLVM of one version: its clang-cl, lld-link and libc++ headers.
set(UCRT_LLVM_VERSION 14 CACHE STRING "Version of Debian's LLVM packages (clang-tools-N, lld-N, libc++-N-dev) to build with")
set(llvm ${UCRT_LLVM_VERSION})
include("${CMAKE_CURRENT_LIST_DIR}/require-program.cmake")
require_program(clang_cl clang-cl-${llvm} clang-tools-${llvm})
require_program(lld_link lld-link-${llvm} lld-${llvm})
set(CMAKE_C_COMPILER ${clang_cl})
set(CMAKE_CXX_COMPILER ${clang_cl})
set(CMAKE_LINKER ${lld_link})


# Where Debian keeps what the build takes; each must be there.
set(libcxx_headers /usr/lib/llvm-${llvm}/include/c++/v1)
set(wine_headers /usr/include/wine/wine)
set(wine_libraries /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(mingw_libraries /usr/x86_64-w64-mingw32/lib)
foreach(needed IN ITEMS "${libcxx_headers}/cstdio:libc++-${llvm}-dev" "${wine_headers}/msvcrt/stdio.h:libwine-dev"
                        "${wine_libraries}/libucrtbase.a:libwine-dev" "${mingw_libraries}/libucrt.a:mingw-w64-x86-64-dev")
    string(REPLACE ":" ";" needed "${needed}")
    list(GET needed 0 file)
    list(GET needed 1 package)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} not found: install it (Debian: apt-get install ${package})")
    endif()
endforeach()

# Only these headers (/X leaves out the system's), and no security cookie,
# whose runtime support is not in the UCRT itself.
set(ucrt_compile "/X /GS- -imsvc ${libcxx_headers} -imsvc ${wine_headers}/msvcrt -imsvc ${wine_headers}/windows")
set(CMAKE_C_FLAGS_INIT "${ucrt_compile}")
set(CMAKE_CXX_FLAGS_INIT "${ucrt_compile}")
# No manifest (nor mt.exe to embed one); the UCRT's import libraries,
# Wine's start-up code for console programs,
# and kernel32 for what that start-up calls.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "/manifest:no /nodefaultlib /entry:mainCRTStartup ${mingw_libraries}/libucrt.a ${wine_libraries}/libucrtbase.a ${wine_libraries}/libwinecrt0.a ${wine_libraries}/libkernel32.a")
# Nothing of Visual Studio's usual list (user32.lib, ...), which is not here.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries that every C program links")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries that every C++ program links")
# Checking the compiler links a test program the same way.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
