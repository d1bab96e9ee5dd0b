#include "app/commands/join_dialog.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/commands/checksum_start.h"
#include "app/dialogs/menu.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/fs/file_kinds.h"
#include "core/fs/split_parts.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The parts of the set whose first part is `first` among the entries of
// its folder's listing: part 1, 2, 3 ... while each is there as a file, as
// the join will find them.
std::uint64_t parts_in_listing(const fs::path& first, const PanelEntries& listing) {
  const auto me = split_part_number(first);
  if (!me) return 0;
  std::set<std::uint64_t> numbers;
  for (const PanelEntry& entry : listing) {
    if (entry.is_parent_row() || entry.is_dir) continue;
    const auto other = split_part_number(fs::path(entry.path()));
    if (other && other->width == me->width && same_place(other->whole, me->whole)) numbers.insert(other->number);
  }
  std::uint64_t n = 0;
  while (numbers.count(n + 1) != 0) ++n;
  return n;
}

}  // namespace

void JoinPartsChoice::operator()(App& app) const { start_join_job(app, first_part, replace); }

void split_join_dialog(App& app, const fs::path& path) {
  const auto part = split_part_number(path);
  if (!part) return;
  // The join always starts from the set's first part (x.002 joins x.001 on).
  const fs::path first = *first_part_of_set(path);
  const std::string name = file_name_text(part->whole.native());
  const PanelEntries& listing = app.panels().active_panel().entries;
  const std::uint64_t n = parts_in_listing(first, listing);
  bool replace = false;
  for (const PanelEntry& e : listing)
    if (!e.is_parent_row() && same_place(fs::path(e.path()), part->whole)) replace = true;
  std::string text;
  if (replace)
    text = tr("split.replace", {{"name", name}});
  else
    text = tr_plural("split.join_into", n, {{"name", name}});

  modal::Menu menu;
  menu.title = tr("action.join_parts");
  modal::MenuEntry join;
  join.key = "1";
  join.label = std::move(text);
  join.on_choose = JoinPartsChoice{first, replace};
  menu.entries.push_back(std::move(join));
  menu.feature = "split_and_join";
  menu.cursor = 0;
  menu.hot_keys = true;
  app.screens().modal.emplace(std::move(menu));
}

}  // namespace quendral
