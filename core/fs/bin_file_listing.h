#pragma once
// A bounded, lazy listing of the ".bin" files of one folder: opening books
// are looked for beside a file of positions without reading a whole big
// folder.

#include <cstddef>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace quendral {

class LimitedFolderListing {
 public:
  LimitedFolderListing(std::filesystem::path folder, std::size_t budget);
  // The next entry whose extension is "bin" in any letter case, by its full
  // path; nullopt once the folder's listing ends, cannot be read, or the
  // budget is spent (then for good).
  std::optional<std::filesystem::path> next();

 private:
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::filesystem::path folder_;
  std::size_t left_;
  std::unique_ptr<DIR, CloseDir> dir_;
};

// The listing of `folder`, yielding at most `budget` paths.
LimitedFolderListing list_folder_limited(const std::filesystem::path& folder, std::size_t budget);

// The name's extension (after its last dot, not a leading one) is "bin".
bool has_bin_extension(std::string_view name);

}  // namespace quendral
