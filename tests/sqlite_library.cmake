# The search store opens SQLite when it first opens search.db; the program
# must not bring it in at start.
add_test(NAME program_does_not_link_sqlite
  COMMAND sh -c [[needed=$(readelf -d "$1" | grep NEEDED) || exit 1; echo "$needed"; ! echo "$needed" | grep -q libsqlite3]]
          sh $<TARGET_FILE:quendral>)
