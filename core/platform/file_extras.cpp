#include "core/platform/file_extras.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quendral {
namespace {

// The access-control list as the kernel keeps it in the file's attribute
// "system.posix_acl_access": a 4-byte version, then 8 bytes an entry (a
// 16-bit tag, a 16-bit permission and a 32-bit id, little-endian).
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::size_t kAclEntryBytes = 8;
constexpr std::uint16_t kAclOwner = 0x01, kAclOwningGroup = 0x04, kAclOthers = 0x20;

// Whether the list says more than the mode does: any entry besides the
// owner's, the owning group's and the others' (a named user or group, or a
// mask) is beyond it. A file without a list has none; a list that cannot
// be read (other than on a file system without lists) counts as one.
bool has_extended_acl(int fd) {
  unsigned char list[kAclHeaderBytes + 32 * kAclEntryBytes];
  const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", list, sizeof list);
  if (size < 0) return errno != ENODATA && errno != EOPNOTSUPP;
  for (std::size_t at = kAclHeaderBytes; at + kAclEntryBytes <= static_cast<std::size_t>(size); at += kAclEntryBytes) {
    const auto tag = static_cast<std::uint16_t>(list[at] | list[at + 1] << 8);
    if (tag != kAclOwner && tag != kAclOwningGroup && tag != kAclOthers) return true;
  }
  return false;
}

}  // namespace

bool has_acl_or_extattrs(int fd) {
  // Most files carry no extended attribute at all, and an access-control
  // list is one of them: an empty list answers in one call.
  char names[256];
  if (::flistxattr(fd, names, sizeof names) == 0) return false;

  if (has_extended_acl(fd)) return true;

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
