/*
 * Reads a folder's directory stream one entry per step, on demand; names with another extension
 * are passed over and cost nothing from the budget.
 */
#include "core/fs/bin_file_listing.h"

#include <string_view>
#include <utility>

namespace quendral {

bool has_bin_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // The four counts the dot and three letters: "a.bin" has size 5 and its dot at 1, while ".bin"
  // fails because its dot is at 0.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(name[dot + 1]) == 'b' && lower(name[dot + 2]) == 'i' && lower(name[dot + 3]) == 'n';
}

LimitedFolderListing::LimitedFolderListing(std::filesystem::path folder, std::size_t budget)
    : folder_(std::move(folder)), left_(budget) {
  if (left_ > 0) dir_.reset(::opendir(folder_.c_str()));
}

std::optional<std::filesystem::path> LimitedFolderListing::next() {
  while (dir_ && left_ > 0) {
    const dirent* d = ::readdir(dir_.get());
    if (!d) break;
    std::string_view name(d->d_name);
    if (name == "." || name == ".." || !has_bin_extension(name)) continue;
    --left_;
    return folder_ / name;
  }
  // Closing the stream makes the end final: later calls find it gone and skip the loop.
  dir_.reset();
  return std::nullopt;
}

LimitedFolderListing list_folder_limited(const std::filesystem::path& folder, std::size_t budget) {
  return LimitedFolderListing(folder, budget);
}

}  // namespace quendral
