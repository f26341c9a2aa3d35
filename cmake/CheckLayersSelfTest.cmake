# The layer checker on a small tree with known faults (tests/fixtures/layers):
# it must fail and name exactly the upward include, the stray folder, the
# root header and the Qt header below the desktop layer, and nothing that is
# allowed.
#   cmake -DCHECKER=<CheckLayers.cmake> -DFIXTURE=<dir> -P CheckLayersSelfTest.cmake
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DSRC_DIR=${FIXTURE} -P "${CHECKER}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
message("${all}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the checker accepted a tree with an upward include")
endif()
foreach(expected
    "low/a.h: includes \"high/b.h\" of layer 'high', which lies above its own layer 'low'"
    "misc/e.h: folder 'misc' is not a layer"
    "root.h: a header at the root of the source tree"
    "low/qt.h: includes the Qt header <QString> outside src/gui/ and src/lumora-qt.cpp"
    "4 layer fault\\(s\\)")
  if(NOT all MATCHES "${expected}")
    message(FATAL_ERROR "missing from the checker's report: ${expected}")
  endif()
endforeach()
foreach(allowed "high/b.h:" "low/c.h:" "prog.cpp:" "gui/window.h:" "lumora-qt.cpp:")
  if(all MATCHES "fault: ${allowed}")
    message(FATAL_ERROR "the checker refused an allowed include in ${allowed}")
  endif()
endforeach()
