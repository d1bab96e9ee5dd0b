/*
 * Recognises a numbered part of a split file by its name, finds the rest of its set in a panel
 * listing and puts up the menu that offers to join them. `split_part_of` cuts the path at its last
 * dot, and both the search for the set and the dialog build on that cut. Apart from this, it
 * starts the check of a checksum list as a job, refusing while another checksum job runs.
 */
#include "app/shell/join_dialog.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "app/dialogs/menu.h"
#include "app/jobs/checksum_job.h"
#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The number a numeric extension of three or more digits stands for.
std::optional<std::uint64_t> part_number(std::string_view ext) {
  // `001` passes and gives 1; `01` and `gz` are too short to count as part numbers.
  if (ext.size() < 3) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : ext) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so that a number too large for 64 bits, such as twenty nines, is
    // refused instead of wrapping round to a small one.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace

std::optional<SplitPart> split_part_of(const fs::path& path) {
  const std::string& whole = path.native();
  std::size_t dot = whole.rfind('.');
  std::size_t slash = whole.rfind('/');
  // A dot in a folder name does not count: in `/a.001/film` the last dot stands before the last
  // slash.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  // The dot must not start the name: ".001" alone has no stem.
  if (dot == 0 || (slash != std::string::npos && dot == slash + 1)) return std::nullopt;
  auto n = part_number(std::string_view(whole).substr(dot + 1));
  if (!n) return std::nullopt;
  // `/v/film.mkv.002` gives the number 2 and the joined path `/v/film.mkv`.
  return SplitPart{*n, fs::path(whole.substr(0, dot))};
}

std::vector<fs::path> split_set_parts(const fs::path& part, const std::vector<PanelEntry>& listing) {
  auto me = split_part_of(part);
  if (!me) return {};
  const fs::path folder = part.has_parent_path() ? part.parent_path() : fs::path(".");
  const std::string stem = me->joined.filename().native();

  std::vector<std::pair<std::uint64_t, fs::path>> found;
  for (const PanelEntry& entry : listing) {
    if (entry.is_parent_row()) continue;
    const fs::path path(entry.path());
    if (!same_place(path.parent_path(), folder)) continue;
    const std::string name = path.filename().native();
    // With the stem `film`, names of up to 5 characters are passed over, and `film2.001` fails
    // because its fifth character is no dot.
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
      continue;
    auto n = part_number(std::string_view(name).substr(stem.size() + 1));
    if (!n) continue;
    // Rebuilt on the folder as `part` spells it, so a relative part yields relative paths.
    found.emplace_back(*n, part.has_parent_path() ? part.parent_path() / name : fs::path(name));
  }
  // By number first, then by path: `.999` comes before `.1000`, which an order by name would
  // reverse.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> parts;
  for (auto& [n, p] : found) parts.push_back(std::move(p));
  return parts;
}

void split_join_dialog(App& app, const fs::path& path) {
  auto part = split_part_of(path);
  if (!part) return;
  const std::string name = file_name_text(part->joined.native());
  const std::vector<PanelEntry>& listing = app.panels().active_panel().entries;
  const std::uint64_t n = split_set_parts(path, listing).size();
  bool replace = false;
  for (const PanelEntry& e : listing)
    if (!e.is_parent_row() && same_place(fs::path(e.path()), part->joined)) replace = true;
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
  join.action = modal::choose::JoinParts{path, replace};
  menu.entries.push_back(std::move(join));
  menu.feature = "split_and_join";
  menu.cursor = 0;
  menu.hot_keys = true;
  app.screens().modal.emplace(std::move(menu));
}

void start_checksum_check(App& app, const fs::path& list) {
  start_checksum_check(app, list, checksum_check_not_ready);
}

void start_checksum_check(App& app, const fs::path& list, ChecksumCheckJob job) {
  // `find` passes over ended slots, so a finished check does not block the next one.
  if (app.jobs().find<ChecksumJob>()) {
    app.input().status_line = tr("sums.busy_already");
    return;
  }
  SumsJobInfo info;
  info.action = Action::VerifyChecksums;
  auto slot = std::make_unique<ChecksumJob>(std::move(info));
  // Copied before the slot moves into the registry. The dereference needs ChecksumJob to be
  // stoppable, as other slots hold no flag.
  StopFlag stop = *slot->stop();
  app.jobs().start(std::move(slot), [job, list, stop](Sender<ChecksumEvent> events) { job(std::move(events), list, stop); });
}

}  // namespace quendral
