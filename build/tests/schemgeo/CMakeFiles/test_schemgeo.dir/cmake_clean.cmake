file(REMOVE_RECURSE
  "../../bin/test_schemgeo"
  "../../bin/test_schemgeo.pdb"
  "CMakeFiles/test_schemgeo.dir/test_geometry.cpp.o"
  "CMakeFiles/test_schemgeo.dir/test_geometry.cpp.o.d"
  "CMakeFiles/test_schemgeo.dir/test_run.cpp.o"
  "CMakeFiles/test_schemgeo.dir/test_run.cpp.o.d"
  "CMakeFiles/test_schemgeo.dir/test_workfiles.cpp.o"
  "CMakeFiles/test_schemgeo.dir/test_workfiles.cpp.o.d"
  "test_schemgeo[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_schemgeo.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
