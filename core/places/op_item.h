#pragma once
// One member handed to the archive writer: its name inside the archive and
// the regular file its bytes come from (none for a folder entry).

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

struct OpItem {
  // Components joined by "/", no leading "/".
  std::string name;
  std::optional<std::filesystem::path> source;
  bool operator==(const OpItem&) const = default;
};

}  // namespace quendral
