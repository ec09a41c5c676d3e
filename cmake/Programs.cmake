# The programs link the C++ runtime in: binding libstdc++'s symbols at every
# start cost about 1 ms, a tenth of a run on a work directory of 32767 nodes
# and most of a small one, and these programs are run once per calculation
# step. The C library stays shared. Sanitizer and fuzzing builds keep the
# usual linking, which their runtimes expect.
function(talvo_program target)
  if(NOT WIN32 AND NOT TALVO_SANITIZE AND NOT TALVO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# talvo_add_program(NAME CORE sources... LIBS libraries... [EXE_LIBS libraries...])
# One program of the project: its core library NAME_core (the sources, their
# folder on the include path, linked to LIBS), its executable from main.cpp
# (linked to the core and EXE_LIBS, told the project's version as
# TALVO_VERSION), and the warnings of both.
function(talvo_add_program name)
  cmake_parse_arguments(P "" "" "CORE;LIBS;EXE_LIBS" ${ARGN})
  add_library(${name}_core STATIC ${P_CORE})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC ${P_LIBS})
  talvo_warnings(${name}_core)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core ${P_EXE_LIBS})
  target_compile_definitions(${name} PRIVATE TALVO_VERSION="${PROJECT_VERSION}")
  talvo_warnings(${name})
  talvo_program(${name})
  set_property(GLOBAL APPEND PROPERTY TALVO_PROGRAMS ${name})
endfunction()

# talvo_add_library(NAME sources...): a library of the project with its warnings,
# the top of the tree on its include path ("dosrt/scan.hpp").
function(talvo_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  talvo_warnings(${name})
endfunction()
