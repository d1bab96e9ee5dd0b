#pragma once
// The keys of config.toml that were renamed: the start renames them in the
// file, and [keys] reads an action's earlier name as the action.

#include <string_view>
#include <vector>

namespace quendral {

// A key that moved: `old_key` of `table` is now `new_key`.
struct ConfigKeyMove {
  std::string_view table;
  std::string_view old_key;
  std::string_view new_key;
};

// The seven renamed keys, in the order they are looked at per table.
const std::vector<ConfigKeyMove>& config_key_moves();

}  // namespace quendral
