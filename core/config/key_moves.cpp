/*
 * Holds the renamed keys in a static list built on the first call, so callers may keep pointers to
 * its rows while they edit a document.
 */
#include "core/config/key_moves.h"

namespace quendral {

const std::vector<ConfigKeyMove>& config_key_moves() {
  static const std::vector<ConfigKeyMove> moves = {
      {"keys", "select_group", "mark_group"},     {"keys", "unselect_group", "unmark_group"},
      {"keys", "invert_selection", "invert_marks"}, {"keys", "mkdir", "new_folder"},
      {"keys", "dir_sizes", "folder_sizes"},      {"search", "roots", "name_roots"},
      {"search", "exclude", "name_exclude"},
  };
  return moves;
}

}  // namespace quendral
