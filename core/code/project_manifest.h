#pragma once
// One line for each manifest, build file and CI workflow of a project: the
// file, what it says about the project and what the project uses, picked
// out with light line-based rules (JSON manifests parsed properly).

#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// "path: description; uses a, b\n" for a project marker's text.
std::string project_line(std::string_view path, std::string_view name, std::string_view text);
// "path: name\n" for a file under .github/workflows/.
std::string workflow_line(std::string_view path, std::string_view text);
// The name of a requirement: trimmed, quotes and commas off its ends, cut
// before white space or any of <>=!~;[@^.
std::string requirement_name(std::string_view text);
// The requirement names between quotes (every second piece of a split at
// quote characters).
std::vector<std::string> quoted_items(std::string_view text);

}  // namespace quendral
