
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/schemgeo/frame.cpp" "schemgeo/CMakeFiles/schemgeo_core.dir/frame.cpp.o" "gcc" "schemgeo/CMakeFiles/schemgeo_core.dir/frame.cpp.o.d"
  "/work/main/schemgeo/geometry.cpp" "schemgeo/CMakeFiles/schemgeo_core.dir/geometry.cpp.o" "gcc" "schemgeo/CMakeFiles/schemgeo_core.dir/geometry.cpp.o.d"
  "/work/main/schemgeo/workfiles.cpp" "schemgeo/CMakeFiles/schemgeo_core.dir/workfiles.cpp.o" "gcc" "schemgeo/CMakeFiles/schemgeo_core.dir/workfiles.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/dosrt/CMakeFiles/dosrt.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
