#include "core/platform/change_batcher.h"

#include <utility>

namespace quendral {

ChangeBatcher::ChangeBatcher(Clock clock) : clock_(std::move(clock)) {}

void ChangeBatcher::add(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  for (const auto& p : paths)
    if (seen_.insert(p.string()).second) paths_.push_back(p);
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

bool listing_changed(const std::vector<std::filesystem::path>& changed, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  const bool has_canonical = !ec && canonical != folder;
  auto is_folder = [&](const std::filesystem::path& p) {
    return p == folder || (has_canonical && p == canonical);
  };
  for (const auto& p : changed)
    if (is_folder(p) || is_folder(p.parent_path())) return true;
  return false;
}

}  // namespace quendral
