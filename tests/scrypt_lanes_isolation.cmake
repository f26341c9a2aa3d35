# Run by ctest: fails when an object of the nonce search's vector paths
# (scrypt_lanes_sse2/avx2/avx512) defines a weak or unique function symbol.
# Such a definition is an inline function the linker may pick over a
# baseline unit's copy, putting AVX2 or AVX-512 code where any x86-64 CPU
# runs it. (Weak data, such as the sanitizers' type descriptors, is not
# code and is left alone.)
#   cmake -DNM=<nm> -DOBJECTS=<objects of lumora_core> -P scrypt_lanes_isolation.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "scrypt_lanes_(sse2|avx2|avx512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only -C ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [Wu] [^\n]*" shared "${symbols}")
  if(shared)
    string(REPLACE ";" "\n" shared "${shared}")
    message(FATAL_ERROR "${object} defines mergeable functions:\n${shared}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no vector path objects among: ${OBJECTS}")
endif()
message(STATUS "${checked} vector path objects define no mergeable function")
