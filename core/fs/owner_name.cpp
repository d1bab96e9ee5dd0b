/*
 * Turns numeric ids into names through the reentrant user and group database calls, which write
 * their strings into a buffer the caller supplies. Both lookups grow that buffer on demand and end
 * in the same fallback to the number.
 */
#include "core/fs/owner_name.h"

#include "core/base/utf8.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace quendral {
namespace {

// sysconf gives -1 where the system states no size, hence the fixed start value.
std::size_t buffer_size(int which) {
  long n = ::sysconf(which);
  return n > 0 ? static_cast<std::size_t>(n) : 16384;
}

}  // namespace

std::string name_or_number(int lookup_result, bool found, const char* name, std::uint32_t id) {
  if (lookup_result == 0 && found && name != nullptr) return to_valid_utf8(name);
  return std::to_string(id);
}

std::string owner_name(std::uint32_t uid) {
  std::vector<char> buf(buffer_size(_SC_GETPW_R_SIZE_MAX));
  struct passwd pw {};
  struct passwd* found = nullptr;
  int rc;
  // Doubles the buffer while it is too small, from 16384 at most six times to 1 MiB; if ERANGE
  // remains then, the number is shown.
  while ((rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  return name_or_number(rc, found != nullptr, found ? found->pw_name : nullptr, uid);
}

std::string group_name(std::uint32_t gid) {
  std::vector<char> buf(buffer_size(_SC_GETGR_R_SIZE_MAX));
  struct group gr {};
  struct group* found = nullptr;
  int rc;
  while ((rc = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  return name_or_number(rc, found != nullptr, found ? found->gr_name : nullptr, gid);
}

}  // namespace quendral
