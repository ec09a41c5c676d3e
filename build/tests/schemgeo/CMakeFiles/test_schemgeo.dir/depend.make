# Empty dependencies file for test_schemgeo.
# This may be replaced when dependencies are built.
