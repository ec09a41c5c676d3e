
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/unit/test_cp866.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_cp866.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_cp866.cpp.o.d"
  "/work/main/tests/unit/test_filename.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_filename.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_filename.cpp.o.d"
  "/work/main/tests/unit/test_format.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_format.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_format.cpp.o.d"
  "/work/main/tests/unit/test_runtime.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_runtime.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_runtime.cpp.o.d"
  "/work/main/tests/unit/test_scan.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_scan.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_scan.cpp.o.d"
  "/work/main/tests/unit/test_stream.cpp" "tests/unit/CMakeFiles/test_dosrt.dir/test_stream.cpp.o" "gcc" "tests/unit/CMakeFiles/test_dosrt.dir/test_stream.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/tests/CMakeFiles/testkit.dir/DependInfo.cmake"
  "/work/main/build/dosrt/CMakeFiles/dosrt.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
