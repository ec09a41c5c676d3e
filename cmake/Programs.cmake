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
