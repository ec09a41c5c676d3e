
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/dosrt/cp866.cpp" "dosrt/CMakeFiles/dosrt.dir/cp866.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/cp866.cpp.o.d"
  "/work/main/dosrt/faults.cpp" "dosrt/CMakeFiles/dosrt.dir/faults.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/faults.cpp.o.d"
  "/work/main/dosrt/filename.cpp" "dosrt/CMakeFiles/dosrt.dir/filename.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/filename.cpp.o.d"
  "/work/main/dosrt/format.cpp" "dosrt/CMakeFiles/dosrt.dir/format.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/format.cpp.o.d"
  "/work/main/dosrt/rawfile.cpp" "dosrt/CMakeFiles/dosrt.dir/rawfile.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/rawfile.cpp.o.d"
  "/work/main/dosrt/runtime.cpp" "dosrt/CMakeFiles/dosrt.dir/runtime.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/runtime.cpp.o.d"
  "/work/main/dosrt/scan.cpp" "dosrt/CMakeFiles/dosrt.dir/scan.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/scan.cpp.o.d"
  "/work/main/dosrt/stream.cpp" "dosrt/CMakeFiles/dosrt.dir/stream.cpp.o" "gcc" "dosrt/CMakeFiles/dosrt.dir/stream.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
