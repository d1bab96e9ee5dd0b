#pragma once
// The one-item menu that offers to join the parts of a split file; choosing
// it starts the join (app/commands/checksum_start.h).

#include <filesystem>

namespace quendral {

struct App;

// Choosing the join: the parts from `first_part` on are joined; `replace`:
// a file of the joined name may be replaced.
struct JoinPartsChoice {
  std::filesystem::path first_part;
  bool replace = false;

  void operator()(App& app) const;
};

// Puts the join menu for a part of a split file into the Modal slot: one
// item, key "1", that joins the parts of its set, from the set's first part
// whichever part was opened, into the joined file, or replaces it when
// something is there already. What lies beside the part is taken from the
// active panel's listing, which shows its folder. A path that is not a part
// opens nothing.
void split_join_dialog(App& app, const std::filesystem::path& path);

}  // namespace quendral
