#include "core/fs/owner_name.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace quendral {
namespace {

// `s` as valid UTF-8: every byte that does not start a well-formed
// sequence becomes U+FFFD.
std::string valid_utf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool ok = len > 0;
    for (std::size_t k = 1; ok && k < len; ++k) ok = cont(i + k);
    if (ok && len == 3) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F);
    }
    if (ok && len == 4) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 > 0x8F);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::size_t buffer_size(int which) {
  long n = ::sysconf(which);
  return n > 0 ? static_cast<std::size_t>(n) : 16384;
}

}  // namespace

std::string name_or_number(int lookup_result, bool found, const char* name, std::uint32_t id) {
  if (lookup_result == 0 && found && name != nullptr) return valid_utf8(name);
  return std::to_string(id);
}

std::string owner_name(std::uint32_t uid) {
  std::vector<char> buf(buffer_size(_SC_GETPW_R_SIZE_MAX));
  struct passwd pw {};
  struct passwd* found = nullptr;
  int rc;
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
