#pragma once
// The place provider of a repository's virtual places: its history
// ("@history", with the scope words "@all" and "@upstream"), its branches
// and its worktrees, which the version-control program lists. Read-only;
// a file or folder is copied out of a commit through the backend of the
// repository.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/places/place_provider.h"

namespace quendral::history {

// Renders the labels that go into entry names (the worktree states).
using PlaceWords = std::function<std::string(const Message&)>;

class HistoryPlaces : public PlaceProvider {
 public:
  explicit HistoryPlaces(PlaceWords words) : words_(std::move(words)) {}

  int order() const override { return 40; }
  bool contains(const std::filesystem::path& path) const override;
  // The branch list itself, also where no repository answers for it; every
  // other path a history.
  PlaceClass classify(const std::filesystem::path& path) const override;
  bool listed_by_programs(const std::filesystem::path& path) const override { return contains(path); }
  Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder, bool show_hidden) const override;
  std::optional<PlaceSummary> examine(const std::filesystem::path& folder) const override;
  std::optional<std::string> read_only_reason(const std::filesystem::path& path) const override;
  // What exists on the disk is no history, whatever its name.
  Status refuse_write(const std::filesystem::path& path) const override;
  // The item as the commit has it, under its name (the whole tree under the
  // repository's name and the commit's short id); nothing of a copy that
  // failed stays.
  Result<std::filesystem::path> copy_out(const std::filesystem::path& source, const std::filesystem::path& destination,
                                         const std::optional<std::string>& password, bool for_move) const override;
  std::optional<quendral::HistoryLocation> parse_history_location(const std::filesystem::path& path) const override;

 protected:
  // Writes the item as the commit has it to `target`; may leave a partial
  // target.
  virtual Status write_item(const quendral::HistoryLocation& location, const std::filesystem::path& target) const;

 private:
  PlaceWords words_;
};

std::shared_ptr<const PlaceProvider> history_places(PlaceWords words);

// A history list (not a commit inside it) listed with its first `count`
// rows handed to `first_rows` while the rest is read; none for any other
// path.
std::optional<Result<std::vector<FolderEntry>>> list_history_sending_first_rows(
    const std::filesystem::path& path, bool show_hidden, std::size_t count,
    const std::function<void(std::vector<FolderEntry>)>& first_rows, const PlaceWords& words);

}  // namespace quendral::history
