# Empty dependencies file for dosrt.
# This may be replaced when dependencies are built.
