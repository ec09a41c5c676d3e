file(REMOVE_RECURSE
  "libdosrt.a"
)
