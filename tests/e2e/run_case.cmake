# Runs a program on a case directory and compares the results byte for byte.
#   -DPROGRAM=path   the executable
#   -DEMULATOR=cmd   optional, runs the executable (e.g. wine)
#   -DCASE=dir       holds input/ (copied into the work directory) and expected/:
#                    every file in expected/ must equal the file of that name after
#                    the run; expected/_code holds the exit code (0 when absent),
#                    expected/_stdout and expected/_stderr the console bytes.
#                    expected/_absent names files the run must not create.
#                    An optional file `args` in the case directory holds the
#                    program's arguments, one a line.
#   -DWORK=dir       scratch work directory, made anew
#   -DLOWER=ON       optional: the input files are copied under lower-case
#                    names, and expected/ files are looked for under them
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/dir")
file(GLOB inputs "${CASE}/input/*")
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME)
  if(LOWER)
    string(TOLOWER "${name}" name)
  endif()
  file(COPY_FILE "${input}" "${WORK}/dir/${name}")
endforeach()
set(args "")
if(EXISTS "${CASE}/args")
  file(STRINGS "${CASE}/args" args)
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" ${args}
                WORKING_DIRECTORY "${WORK}/dir"
                RESULT_VARIABLE code
                OUTPUT_FILE "${WORK}/_stdout"
                ERROR_FILE "${WORK}/_stderr")
set(expected_code 0)
if(EXISTS "${CASE}/expected/_code")
  file(STRINGS "${CASE}/expected/_code" expected_code LIMIT_COUNT 1)
endif()
set(failures "")
if(NOT "${code}" STREQUAL "${expected_code}")
  string(APPEND failures "exit code ${code}, expected ${expected_code}\n")
endif()
file(GLOB expected_files RELATIVE "${CASE}/expected" "${CASE}/expected/*")
foreach(name IN LISTS expected_files)
  if(name STREQUAL "_code")
    continue()
  endif()
  if(name STREQUAL "_absent")
    file(STRINGS "${CASE}/expected/_absent" absent)
    foreach(gone IN LISTS absent)
      if(EXISTS "${WORK}/dir/${gone}")
        string(APPEND failures "${gone} exists, but the run must not make it\n")
      endif()
    endforeach()
    continue()
  endif()
  if(name MATCHES "^_std")
    set(actual "${WORK}/${name}")
  elseif(LOWER)
    string(TOLOWER "${name}" lower)
    set(actual "${WORK}/dir/${lower}")
  else()
    set(actual "${WORK}/dir/${name}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${CASE}/expected/${name}" "${actual}"
                  RESULT_VARIABLE differ)
  if(differ)
    string(APPEND failures "${name} differs from ${CASE}/expected/${name} (see ${actual})\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
