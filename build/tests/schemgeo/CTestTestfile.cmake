# CMake generated Testfile for 
# Source directory: /work/main/tests/schemgeo
# Build directory: /work/main/build/tests/schemgeo
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/tests/schemgeo/test_schemgeo[1]_include.cmake")
