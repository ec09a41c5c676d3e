file(REMOVE_RECURSE
  "../../bin/test_dosrt"
  "../../bin/test_dosrt.pdb"
  "CMakeFiles/test_dosrt.dir/test_cp866.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_cp866.cpp.o.d"
  "CMakeFiles/test_dosrt.dir/test_filename.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_filename.cpp.o.d"
  "CMakeFiles/test_dosrt.dir/test_format.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_format.cpp.o.d"
  "CMakeFiles/test_dosrt.dir/test_runtime.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_runtime.cpp.o.d"
  "CMakeFiles/test_dosrt.dir/test_scan.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_scan.cpp.o.d"
  "CMakeFiles/test_dosrt.dir/test_stream.cpp.o"
  "CMakeFiles/test_dosrt.dir/test_stream.cpp.o.d"
  "test_dosrt[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_dosrt.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
