
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/schemgeo/test_geometry.cpp" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_geometry.cpp.o" "gcc" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_geometry.cpp.o.d"
  "/work/main/tests/schemgeo/test_run.cpp" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_run.cpp.o" "gcc" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_run.cpp.o.d"
  "/work/main/tests/schemgeo/test_workfiles.cpp" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_workfiles.cpp.o" "gcc" "tests/schemgeo/CMakeFiles/test_schemgeo.dir/test_workfiles.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/tests/CMakeFiles/testkit.dir/DependInfo.cmake"
  "/work/main/build/schemgeo/CMakeFiles/schemgeo_core.dir/DependInfo.cmake"
  "/work/main/build/dosrt/CMakeFiles/dosrt.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
