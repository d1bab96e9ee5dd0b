#include "core/platform/file_extras.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace quendral {

bool has_acl_or_extattrs(int fd) {
  // Most files carry no extended attribute at all, and an access-control
  // list is one of them: an empty list answers in one call.
  char names[256];
  if (::flistxattr(fd, names, sizeof names) == 0) return false;

  acl_t acl = ::acl_get_fd(fd);
  if (acl == nullptr) {
    if (errno != EOPNOTSUPP) return true;
  } else {
    int equiv = ::acl_equiv_mode(acl, nullptr);
    ::acl_free(acl);
    if (equiv != 0) return true;
  }

  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno != EOPNOTSUPP;
  if (size == 0) return false;
  // Only the user namespace counts; security labels and the ACL's own
  // attribute belong to the system.
  std::vector<char> list(static_cast<std::size_t>(size) + 1);
  size = ::flistxattr(fd, list.data(), list.size() - 1);
  if (size < 0) return true;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    std::string_view attr(list.data() + at);
    if (attr.substr(0, 5) == "user.") return true;
    at += attr.size() + 1;
  }
  return false;
}

}  // namespace quendral
