// The content filters a repository defines for itself, from git's answer.

#include <algorithm>

#include "core/base/utf8.h"
#include "core/vcs/git_command.h"

namespace quendral::vcs {

// Each line is a scope, a tab and a key. The names come back sorted and without repeats, as one
// filter usually has several keys.
std::vector<std::string> untrusted_filter_names(std::string_view output) {
  const std::string text = to_valid_utf8(output);
  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view scope = line.substr(0, tab);
    const std::string_view key = line.substr(tab + 1);
    constexpr std::string_view kPrefix = "filter.";
    if (key.substr(0, kPrefix.size()) != kPrefix) continue;
    // The last dot ends the name, since a name may hold dots itself: "filter.a.b.clean" gives
    // "a.b".
    const std::size_t last_dot = key.rfind('.');
    if (last_dot < kPrefix.size()) continue;  // no "." after "filter."
    // What remains are scopes such as "local" and "worktree", which belong to the repository.
    if (scope == "system" || scope == "global" || scope == "command") continue;
    names.emplace_back(key.substr(kPrefix.size(), last_dot - kPrefix.size()));
  }
  std::sort(names.begin(), names.end());
  // unique only drops neighbours that are equal, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Gives four overrides per name. "required" is set to "false" because git treats a required filter
// that does not run as an error.
std::vector<ConfigOverride> overrides_for_filters(const std::vector<std::string>& names) {
  std::vector<ConfigOverride> out;
  for (const std::string& name : names)
    for (const char* part : {"clean", "smudge", "process", "required"})
      out.push_back({"filter." + name + "." + part, std::string(part) == "required" ? "false" : ""});
  return out;
}

}  // namespace quendral::vcs
