# require_program(VARIABLE NAME PACKAGE [DIRECTORY...]) finds the program NAME,
# on the PATH or in the DIRECTORY given, or stops configuring with one line
# that names it and the Debian package it is in.
function(require_program variable name package)
    find_program(${variable} "${name}" PATHS ${ARGN})
    if(NOT ${variable})
        message(FATAL_ERROR "${name} not found: install it (Debian: apt-get install ${package})")
    endif()
endfunction()
