file(REMOVE_RECURSE
  "CMakeFiles/schemgeo_core.dir/frame.cpp.o"
  "CMakeFiles/schemgeo_core.dir/frame.cpp.o.d"
  "CMakeFiles/schemgeo_core.dir/geometry.cpp.o"
  "CMakeFiles/schemgeo_core.dir/geometry.cpp.o.d"
  "CMakeFiles/schemgeo_core.dir/workfiles.cpp.o"
  "CMakeFiles/schemgeo_core.dir/workfiles.cpp.o.d"
  "libschemgeo_core.a"
  "libschemgeo_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/schemgeo_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
