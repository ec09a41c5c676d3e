# Empty compiler generated dependencies file for schemgeo_core.
# This may be replaced when dependencies are built.
