#pragma once
// The install line of an outside tool, asked once per tool for the life of
// the process: the screen, the Settings rows and the first-run guide ask it
// while they draw, and the answer does not change while the program runs.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

class InstallLineMemo {
 public:
  using Lookup = std::function<std::optional<std::string>(std::string_view tool)>;
  explicit InstallLineMemo(Lookup lookup) : lookup_(std::move(lookup)) {}

  // The stored answer for `tool`; on a miss `lookup` is asked, under the
  // lock, and its answer kept, also when it has none.
  std::optional<std::string> get(std::string_view tool);

 private:
  Lookup lookup_;
  std::mutex lock_;
  std::vector<std::pair<std::string, std::optional<std::string>>> answers_;
};

// The process's memo over tool_package_names.
std::optional<std::string> cached_preview_tool_lookup(std::string_view tool);

}  // namespace quendral
