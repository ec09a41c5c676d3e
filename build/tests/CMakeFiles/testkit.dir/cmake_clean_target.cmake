file(REMOVE_RECURSE
  "libtestkit.a"
)
