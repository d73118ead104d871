# require_program(VARIABLE NAME PACKAGE) finds the program NAME, or stops
# configuring with one line that names it and the Debian package it is in.
function(require_program variable name package)
    find_program(${variable} "${name}")
    if(NOT ${variable})
        message(FATAL_ERROR "${name} not found: install it (Debian: apt-get install ${package})")
    endif()
endfunction()
