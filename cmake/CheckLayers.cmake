# Checks the include arrows of a source tree against the layer order, and
# each built layer's DEPS against what its files include.
#   cmake -DSRC_DIR=<dir> [-DLAYERS_FILE=<file>] [-DDEPS_FILE=<file>] -P CheckLayers.cmake
# LAYERS_FILE (default SRC_DIR/layers.cmake) sets LUMORA_LAYERS, lowest first.
# DEPS_FILE (written by src/CMakeLists.txt at configure time) lists the
# layers that are built (LUMORA_LAYER_BUILT) and the DEPS of each
# (LUMORA_DEPS_<layer>); without it the DEPS are not checked.
# Fails (exit code 1, one line per fault) when
#   - a source file lies in a folder that is not a layer, or a header lies at
#     the root (the root holds only program entry files, which may include
#     every layer);
#   - a file includes "<layer>/..." of a layer above its own;
#   - a quoted include names neither a layer folder nor a file beside the
#     including file;
#   - a Qt header (<QString>, <QtCore/...>, <qglobal.h>) is included outside
#     the desktop layer "gui" and the desktop's entry file "lumora-qt.cpp":
#     the core never sees Qt.
#   - a built layer includes a lower layer its DEPS do not list, or lists a
#     layer in its DEPS that none of its files includes.
if(NOT SRC_DIR)
  message(FATAL_ERROR "CheckLayers: SRC_DIR not set")
endif()
if(NOT LAYERS_FILE)
  set(LAYERS_FILE "${SRC_DIR}/layers.cmake")
endif()
include("${LAYERS_FILE}")
set(LUMORA_LAYER_BUILT "")
if(DEPS_FILE)
  include("${DEPS_FILE}")
endif()

file(GLOB_RECURSE files RELATIVE "${SRC_DIR}" "${SRC_DIR}/*.h" "${SRC_DIR}/*.hpp" "${SRC_DIR}/*.cpp" "${SRC_DIR}/*.c")
list(SORT files)
list(LENGTH LUMORA_LAYERS nLayers)
set(faults "")
set(nFiles 0)
foreach(rel IN LISTS files)
  math(EXPR nFiles "${nFiles} + 1")
  string(FIND "${rel}" "/" slash)
  if(slash EQUAL -1)
    if(NOT rel MATCHES "\\.(cpp|c)$")
      list(APPEND faults "${rel}: a header at the root of the source tree (put it in its layer's folder)")
    endif()
    set(own ${nLayers}) # entry files sit above every layer
    set(layer "")
  else()
    string(SUBSTRING "${rel}" 0 ${slash} layer)
    list(FIND LUMORA_LAYERS "${layer}" own)
    if(own EQUAL -1)
      list(APPEND faults "${rel}: folder '${layer}' is not a layer (add it to ${LAYERS_FILE})")
      continue()
    endif()
  endif()
  get_filename_component(dir "${SRC_DIR}/${rel}" DIRECTORY)
  if(NOT layer STREQUAL "gui" AND NOT rel STREQUAL "lumora-qt.cpp")
    file(STRINGS "${SRC_DIR}/${rel}" qtIncludes
      REGEX "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*|q[a-z0-9_]*\\.h)>")
    foreach(line IN LISTS qtIncludes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" inc "${line}")
      list(APPEND faults "${rel}: includes the Qt header <${inc}> outside src/gui/ and src/lumora-qt.cpp")
    endforeach()
  endif()
  file(STRINGS "${SRC_DIR}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    string(FIND "${inc}" "/" incSlash)
    if(incSlash EQUAL -1)
      if(NOT EXISTS "${dir}/${inc}")
        list(APPEND faults "${rel}: includes \"${inc}\", which names no layer folder")
      endif()
      continue()
    endif()
    string(SUBSTRING "${inc}" 0 ${incSlash} incLayer)
    list(FIND LUMORA_LAYERS "${incLayer}" incIndex)
    if(incIndex EQUAL -1)
      if(NOT EXISTS "${dir}/${inc}")
        list(APPEND faults "${rel}: includes \"${inc}\", which names no layer folder")
      endif()
    elseif(incIndex GREATER own)
      list(APPEND faults "${rel}: includes \"${inc}\" of layer '${incLayer}', which lies above its own layer '${layer}'")
    elseif(incIndex LESS own AND NOT layer STREQUAL "")
      # A lower layer this layer uses; the first file that does names it.
      if(NOT DEFINED usedBy_${layer}_${incLayer})
        set(usedBy_${layer}_${incLayer} "${rel}")
        list(APPEND used_${layer} ${incLayer})
      endif()
    endif()
  endforeach()
endforeach()

foreach(layer IN LISTS LUMORA_LAYER_BUILT)
  foreach(dep IN LISTS used_${layer})
    list(FIND LUMORA_DEPS_${layer} ${dep} nListed)
    if(nListed EQUAL -1)
      list(APPEND faults "${usedBy_${layer}_${dep}}: layer '${layer}' includes layer '${dep}', which its DEPS do not list")
    endif()
  endforeach()
  foreach(dep IN LISTS LUMORA_DEPS_${layer})
    list(FIND used_${layer} ${dep} nUsed)
    if(nUsed EQUAL -1)
      list(APPEND faults "${layer}: layer '${layer}' lists '${dep}' in its DEPS, but none of its files includes it")
    endif()
  endforeach()
endforeach()

if(faults)
  foreach(fault IN LISTS faults)
    message("layer fault: ${fault}")
  endforeach()
  list(LENGTH faults nFaults)
  message(FATAL_ERROR "${nFaults} layer fault(s) in ${SRC_DIR}")
endif()
message(STATUS "layers: ${nFiles} files, every include points to its own layer or a lower one")
