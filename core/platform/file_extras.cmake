# ACLs of files that pinned writes must not hand on.
target_link_libraries(quendral_platform PRIVATE acl)
