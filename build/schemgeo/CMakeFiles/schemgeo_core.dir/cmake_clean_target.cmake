file(REMOVE_RECURSE
  "libschemgeo_core.a"
)
