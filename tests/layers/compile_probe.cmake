# Compiles two one-line sources with a library's include folders: one includes
# FOUND, which must compile; the other REFUSED, which must fail because the
# header is not found (and not for another reason). REFUSED must exist in the
# source tree, so that a renamed header cannot pass the test by accident.
cmake_minimum_required(VERSION 3.25)
foreach(var COMPILER INCLUDES SOURCE_DIR WORK_DIR NAME FOUND REFUSED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile_probe.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${SOURCE_DIR}/${REFUSED})
  message(FATAL_ERROR "${REFUSED} does not exist; the probe would prove nothing")
endif()
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")

function(compile header out_result out_output)
  set(source ${WORK_DIR}/probe_${NAME}_${ARGN}.cc)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

compile(${FOUND} result output found)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NAME}: \"${FOUND}\" should compile:\n${output}")
endif()
compile(${REFUSED} result output refused)
if(result EQUAL 0)
  message(FATAL_ERROR "${NAME}: \"${REFUSED}\" compiled, but is above or beside ${NAME}/")
endif()
string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${REFUSED}")
if(NOT output MATCHES "${pattern}: No such file or directory")
  message(FATAL_ERROR "${NAME}: \"${REFUSED}\" failed for another reason:\n${output}")
endif()
message(STATUS "${NAME}: sees ${FOUND}, refuses ${REFUSED}")
