# cmake -DTO=DIR -P cmake/copy-program-sources.cmake
# Copies the source of every program that CMakeLists.txt adds with
# add_program() into DIR, as one folder of hand-ins, for a check of the
# project's own sources.
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(STRINGS "${root}/CMakeLists.txt" calls REGEX "^add_program\\(.*\\)$")
if(NOT calls)
    message(FATAL_ERROR "no add_program() in ${root}/CMakeLists.txt")
endif()
file(MAKE_DIRECTORY "${TO}")
foreach(call IN LISTS calls)
    string(REGEX REPLACE "^add_program\\((.*)\\)$" "\\1" source "${call}")
    file(COPY "${root}/${source}" DESTINATION "${TO}")
endforeach()
list(LENGTH calls count)
message("${count} programs' sources copied into ${TO}")
