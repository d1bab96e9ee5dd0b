#include "core/platform/change_batcher.h"

#include <string_view>
#include <utility>

namespace quendral {

ChangeBatcher::ChangeBatcher(Clock clock) : clock_(std::move(clock)) {}

void ChangeBatcher::add(std::vector<std::filesystem::path> paths) {
  if (paths.empty()) return;
  for (auto& p : paths)
    if (seen_.insert(p.native()).second) paths_.push_back(std::move(p));
  const Instant now = clock_();
  if (!first_) first_ = now;
  last_ = now;
}

std::optional<ChangeBatcher::Instant> ChangeBatcher::due_at() const {
  if (!first_) return std::nullopt;
  return std::min(*last_ + kQuietDelay, *first_ + kLongestDelay);
}

std::optional<std::vector<std::filesystem::path>> ChangeBatcher::take_due() {
  if (!first_) return std::nullopt;
  const Instant now = clock_();
  // A clock that went backwards counts as "not yet".
  const bool quiet_long_enough = now >= *last_ && now - *last_ >= kQuietDelay;
  const bool waited_longest = now >= *first_ && now - *first_ >= kLongestDelay;
  if (!quiet_long_enough && !waited_longest) return std::nullopt;
  first_.reset();
  last_.reset();
  seen_.clear();
  return std::exchange(paths_, {});
}

namespace {

// Paths without doubled separators compare as their text does, and their
// parent is the text before the last separator: a burst of thousands of
// changes is checked without taking every path apart.
bool plain_text(std::string_view path) { return path.find("//") == std::string_view::npos; }

std::string_view parent_text(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

namespace {

// Calls `touched(path, is_folder)` for each changed path that touches the
// listing of `folder`: the folder itself (is_folder) or an entry right
// inside it; stops when it gives false.
template <class Touched>
void each_change_of_listing(const std::vector<std::filesystem::path>& changed, const std::filesystem::path& folder,
                            Touched touched) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  const bool has_canonical = !ec && canonical != folder;
  auto is_folder = [&](const std::filesystem::path& p) {
    return p == folder || (has_canonical && p == canonical);
  };
  const bool folder_plain = plain_text(folder.native()) && (!has_canonical || plain_text(canonical.native()));
  auto is_folder_text = [&](std::string_view p) {
    return p == folder.native() || (has_canonical && p == canonical.native());
  };
  for (const auto& p : changed) {
    if (folder_plain && plain_text(p.native())) {
      if (is_folder_text(p.native())) {
        if (!touched(p, true)) return;
      } else if (is_folder_text(parent_text(p.native()))) {
        if (!touched(p, false)) return;
      }
      continue;
    }
    if (is_folder(p)) {
      if (!touched(p, true)) return;
    } else if (is_folder(p.parent_path())) {
      if (!touched(p, false)) return;
    }
  }
}

}  // namespace

bool listing_changed(const std::vector<std::filesystem::path>& changed, const std::filesystem::path& folder) {
  bool found = false;
  each_change_of_listing(changed, folder, [&](const std::filesystem::path&, bool) {
    found = true;
    return false;
  });
  return found;
}

std::optional<ListingChanges> listing_changes(const std::vector<std::filesystem::path>& changed,
                                              const std::filesystem::path& folder) {
  std::optional<ListingChanges> out;
  each_change_of_listing(changed, folder, [&](const std::filesystem::path& p, bool is_folder) {
    if (!out) out.emplace();
    if (is_folder) {
      out->whole = true;
      out->names.clear();
      return false;
    }
    out->names.push_back(p.filename().native());
    return true;
  });
  return out;
}

}  // namespace quendral
