#pragma once
// The overview Ask puts in front of the passages for a question about a
// project as a whole: its README, a tree of its folders with a map of its
// code, its manifests and a documentation page, within a byte budget. Only
// regular files inside the project are read, never through a link, and
// never by waiting on a pipe or a device.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/meaning/ask_sources.h"

namespace quendral {

struct ProjectEntry {
  std::filesystem::path path;
  bool is_folder = false;
};

// The overview sources of `folder` within `budget` bytes, leaving out the
// names of `leave_out` and of the project's .gitignore.
std::vector<AskSource> ask_project_sources(const std::filesystem::path& folder, std::uint64_t budget,
                                           const std::vector<std::string>& leave_out);

// The tree under `folder` (two levels, 40 entries a folder) appended to
// `tree`, and the manifests found down to the third level to `manifests`.
void list_project_tree(const std::filesystem::path& folder, std::size_t depth,
                       const std::vector<std::string>& leave_out, std::string& tree,
                       std::vector<std::filesystem::path>& manifests);
// At most 2,000 entries, folders first, then by name; links are no folders.
std::vector<ProjectEntry> list_folder_sorted(const std::filesystem::path& folder);
// At most limit + 4 bytes from the start of a regular file that is no link,
// broken UTF-8 replaced; empty for anything else.
std::string read_file_head(const std::filesystem::path& path, std::uint64_t limit);
// Appends the source, cut to the smaller of `remaining` and `cap`, unless
// less than 200 bytes remain or the cut text is blank.
void add_overview_source(std::uint64_t& remaining, std::vector<AskSource>& sources, const std::filesystem::path& path,
                         std::string_view text, std::uint64_t cap);
// The text whole within `limit` bytes; else cut at its last line feed past
// the middle (or at the limit) and "\n…" after it.
std::string cut_text_at_line(std::string_view text, std::uint64_t limit);
// The names a .gitignore's text leaves out: plain names only.
std::vector<std::string> gitignore_names(std::string_view text);

}  // namespace quendral
