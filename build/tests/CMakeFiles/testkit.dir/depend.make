# Empty dependencies file for testkit.
# This may be replaced when dependencies are built.
