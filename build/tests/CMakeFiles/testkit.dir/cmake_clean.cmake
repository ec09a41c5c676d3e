file(REMOVE_RECURSE
  "CMakeFiles/testkit.dir/support/testkit.cpp.o"
  "CMakeFiles/testkit.dir/support/testkit.cpp.o.d"
  "libtestkit.a"
  "libtestkit.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/testkit.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
