#include "core/archive/deferred_members.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/base/owned_fd.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

bool link_stays_inside(const MemberPlace& place, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // A link that is the whole destination (a member copied by itself) lies
  // in the folder it was copied into, and stays inside it when its target
  // never climbs: a sibling there, or what lies below one.
  std::size_t depth = place.parts.empty() ? 0 : place.parts.size() - 1;
  bool going_down = false;
  std::size_t at = 0;
  while (at <= target.size()) {
    std::size_t slash = target.find('/', at);
    if (slash == std::string_view::npos) slash = target.size();
    const std::string_view piece = target.substr(at, slash - at);
    at = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // Only real folders lie above the link; once the target has gone
      // down, a ".." may come back through another link.
      if (going_down || depth == 0) return false;
      --depth;
      continue;
    }
    going_down = true;
  }
  return true;
}

bool defer_member_link(DeferredMembers& deferred, MembersLeftOut& left_out, const MemberPlace& place,
                       std::string target) {
  if (!link_stays_inside(place, target)) {
    ++left_out.outside;
    return false;
  }
  deferred.links.push_back(DeferredMembers::Link{place, std::move(target)});
  return true;
}

Result<std::string> read_link_target(const MemberReadStep& read) {
  constexpr std::size_t kLongestTarget = 4096;
  std::string target;
  std::array<std::uint8_t, 1024> buffer{};
  for (;;) {
    const std::size_t n = TRY(read(buffer));
    if (n == 0) break;
    target.append(reinterpret_cast<const char*>(buffer.data()), n);
    if (target.size() > kLongestTarget)
      return Error::io(IoKind::InvalidInput, Message("archive.link_too_long"));
  }
  return target;
}

Status write_deferred_members(DeferredMembers& deferred) {
  for (const DeferredMembers::Link& link : deferred.links) {
    // The link's folder is reached the way a member file's is, never
    // through a link.
    std::string name;
    auto parent = TRY(open_member_parent(link.place, name));
    if (::symlinkat(link.target.c_str(), parent.get(), name.c_str()) != 0)
      return Error::os(errno, link.place.path().string());
  }
  std::sort(deferred.folders.begin(), deferred.folders.end(),
            [](const DeferredMembers::Folder& a, const DeferredMembers::Folder& b) {
              return a.place.parts.size() > b.place.parts.size();
            });
  for (const DeferredMembers::Folder& folder : deferred.folders) TRY(set_member_folder_mode(folder.place, folder.mode));
  deferred = {};
  return {};
}

}  // namespace quendral
