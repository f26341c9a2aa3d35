# Fails (exit code 1, one line per library) when a program links a library
# it must not.
#   cmake -DPROGRAM=<name> -DLINKS_FILE=<file> -DFORBIDDEN=<lib,lib,...> -P CheckNotLinked.cmake
# LINKS_FILE holds the program's whole link closure, one library a line (see
# LinkClosure.cmake; the build writes it at configure time).
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAM OR NOT LINKS_FILE OR NOT FORBIDDEN)
  message(FATAL_ERROR "CheckNotLinked: PROGRAM, LINKS_FILE and FORBIDDEN must be set")
endif()
file(STRINGS "${LINKS_FILE}" links)
string(REPLACE "," ";" forbidden "${FORBIDDEN}")
set(faults 0)
foreach(lib IN LISTS forbidden)
  if(lib IN_LIST links)
    message("link fault: ${PROGRAM} links ${lib}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} library(ies) ${PROGRAM} must not link")
endif()
list(JOIN links ", " shown)
message(STATUS "${PROGRAM} links ${shown}")
