// A repository's virtual places: its history ("@history", with the scope
// words "@all" and "@upstream"), its branches and its worktrees, which the
// version-control program lists.

#include <sys/stat.h>

#include "core/base/path_prefix.h"
#include "core/places/built_in_places.h"
#include "core/places/place_refusals.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool names_history_place(const fs::path& path) {
  return has_component(path, "@history") || has_component(path, "@upstream") || has_component(path, "@branches") ||
         has_component(path, "@worktrees");
}

class HistoryPlaces final : public PlaceProvider {
 public:
  int order() const override { return 40; }
  bool contains(const fs::path& path) const override {
    return names_history_place(path) || history_services()->is_in_git_place(path);
  }
  PlaceClass classify(const fs::path& path) const override {
    auto location = history_services()->parse_history_location(path);
    if (location && location->place == "@branches" && location->inner.empty()) return PlaceClass::Branches;
    return PlaceClass::History;
  }
  bool listed_by_programs(const fs::path& path) const override { return names_history_place(path); }
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    if (contains(path)) return "history.read_only";
    return std::nullopt;
  }
  // What exists on the disk is no history, whatever its name.
  Status refuse_write(const fs::path& path) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && history_services()->parse_history_location(path))
      return read_only_refusal("history.read_only");
    return {};
  }
};

}  // namespace

std::shared_ptr<const PlaceProvider> history_places() { return std::make_shared<HistoryPlaces>(); }

}  // namespace quendral
