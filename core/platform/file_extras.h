#pragma once
// What a file carries besides its bytes and permission bits, which a file
// written anew in its place would lose: an access-control list beyond the
// mode, and extended attributes in the user name space.

namespace quendral {

// Whether the open file has a non-trivial ACL or user extended attributes.
// A file system without ACLs or attributes counts as having none; a list
// that cannot be read for any other reason counts as having some.
bool has_acl_or_extattrs(int fd);

}  // namespace quendral
