file(REMOVE_RECURSE
  "../bin/schemgeo"
  "../bin/schemgeo.pdb"
  "CMakeFiles/schemgeo.dir/main.cpp.o"
  "CMakeFiles/schemgeo.dir/main.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/schemgeo.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
