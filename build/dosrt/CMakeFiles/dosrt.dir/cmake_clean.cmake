file(REMOVE_RECURSE
  "CMakeFiles/dosrt.dir/cp866.cpp.o"
  "CMakeFiles/dosrt.dir/cp866.cpp.o.d"
  "CMakeFiles/dosrt.dir/faults.cpp.o"
  "CMakeFiles/dosrt.dir/faults.cpp.o.d"
  "CMakeFiles/dosrt.dir/filename.cpp.o"
  "CMakeFiles/dosrt.dir/filename.cpp.o.d"
  "CMakeFiles/dosrt.dir/format.cpp.o"
  "CMakeFiles/dosrt.dir/format.cpp.o.d"
  "CMakeFiles/dosrt.dir/rawfile.cpp.o"
  "CMakeFiles/dosrt.dir/rawfile.cpp.o.d"
  "CMakeFiles/dosrt.dir/runtime.cpp.o"
  "CMakeFiles/dosrt.dir/runtime.cpp.o.d"
  "CMakeFiles/dosrt.dir/scan.cpp.o"
  "CMakeFiles/dosrt.dir/scan.cpp.o.d"
  "CMakeFiles/dosrt.dir/stream.cpp.o"
  "CMakeFiles/dosrt.dir/stream.cpp.o.d"
  "libdosrt.a"
  "libdosrt.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/dosrt.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
