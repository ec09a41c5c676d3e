# Runs ressplit in a fresh copy of the worked example and compares every file
# it writes, and its standard error, byte for byte; the exit status must be 6.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(GLOB inputs "${INPUT}/*")
file(COPY ${inputs} DESTINATION "${SCRATCH}")

execute_process(COMMAND "${RESSPLIT}"
  WORKING_DIRECTORY "${SCRATCH}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${SCRATCH}/stdout.out"
  ERROR_FILE "${SCRATCH}/stderr.out"
  RESULT_VARIABLE status)
if(NOT status EQUAL 6)
  message(FATAL_ERROR "exit status ${status}, expected 6")
endif()

file(SIZE "${SCRATCH}/stdout.out" out_size)
if(NOT out_size EQUAL 0)
  message(FATAL_ERROR "ressplit printed on standard output")
endif()

foreach(pair talvo.wrk:talvo.wrk potr.wrk:potr.wrk uch.wrk:uch.wrk istk.wrk:istk.wrk
             trub1.wrk:trub1.wrk stderr.out:stderr.txt)
  string(REPLACE ":" ";" names "${pair}")
  list(GET names 0 actual)
  list(GET names 1 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/${actual}" "${EXPECTED}/${expected}"
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${actual} differs from ${EXPECTED}/${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
