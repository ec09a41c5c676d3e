# Empty dependencies file for schemgeo.
# This may be replaced when dependencies are built.
