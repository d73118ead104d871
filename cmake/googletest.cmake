# GoogleTest, which the tests and the check of hand-ins are built on: an
# installed copy first (Debian's libgtest-dev, vcpkg, ...), then the sources
# that Debian's googletest package keeps, then the pinned release,
# downloaded once. Without any of them the programs still build, and the
# one test left says what is missing.
set(GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources to build when no built copy is installed")
set(GOOGLETEST_URL "https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz"
    CACHE STRING "Where to download GoogleTest 1.12.1 when no copy is installed")
set(googletest_sha256 81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2)

# MinGW's tests are linked -static so that each runs alone, on Wine or on
# Windows; an installed GoogleTest there is a DLL (MSYS2's), so they build
# their own.
if(NOT MINGW)
    find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND)
    # Built along with the tests: no install rules, no GoogleMock, and on
    # MSVC the same C runtime as the tests.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    if(EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    else()
        set(archive "${PROJECT_BINARY_DIR}/googletest-1.12.1.tar.gz")
        if(NOT EXISTS "${archive}")
            file(DOWNLOAD "${GOOGLETEST_URL}" "${archive}.part" STATUS download TIMEOUT 300)
            list(GET download 0 download_failed)
            if(NOT download_failed)
                file(SHA256 "${archive}.part" got)
                if(NOT got STREQUAL googletest_sha256)
                    message(FATAL_ERROR "${GOOGLETEST_URL} is not GoogleTest 1.12.1: its SHA256 is ${got}")
                endif()
                file(RENAME "${archive}.part" "${archive}")
            endif()
        endif()
        if(EXISTS "${archive}")
            include(FetchContent)
            FetchContent_Declare(googletest URL "${archive}" URL_HASH SHA256=${googletest_sha256})
            FetchContent_MakeAvailable(googletest)
        endif()
    endif()
endif()

if(TARGET gtest)
    # Its warnings are GoogleTest's own, not to stop a build that makes ours errors.
    foreach(target IN ITEMS gtest gtest_main)
        target_compile_options(${target} PRIVATE $<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>)
    endforeach()
endif()

if(NOT TARGET GTest::gtest_main)
    set(how "install Debian's libgtest-dev, or configure once with a network")
    message(NOTICE "GoogleTest not found, nor downloaded: building the programs without their tests and "
                   "without check-hand-ins (${how})")
    if(BUILD_TESTING)
        add_test(NAME GoogleTest_not_found COMMAND "${CMAKE_COMMAND}" -E echo "The tests need GoogleTest: ${how}.")
        set_tests_properties(GoogleTest_not_found PROPERTIES WILL_FAIL ON)
    endif()
endif()
