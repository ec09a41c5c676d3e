# Empty dependencies file for test_dosrt.
# This may be replaced when dependencies are built.
