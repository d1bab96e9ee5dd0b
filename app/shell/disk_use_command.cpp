/*
 * Runs the disk report and its clearing forms. DiskCommand loads the configuration, asks a helper
 * that is already running which models it has loaded, and builds the list of entries that both the
 * report and the clearing work from. Ordinary text goes to the `out` stream and errors to `err`,
 * and the status of the branch taken is handed back as the exit status.
 */
#include "app/shell/disk_use_command.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "app/shell/models_command.h"
#include "app/shell/running_helper.h"
#include "app/shell/yes_answer.h"
#include "app/term/width.h"
#include "core/config/config.h"
#include "core/config/config_loader.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/models/model_rows.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/space/disk_clearing.h"
#include "core/space/disk_use.h"

namespace quendral {

namespace {

// Pads by columns on the screen, not bytes, so names with accented or wide characters still line
// up. Longer text is left uncut and pushes the rest of its line to the right.
std::string padded_right(std::string text, std::size_t width) {
  const std::size_t have = term::display_width(text);
  if (have < width) text.append(width - have, ' ');
  return text;
}

std::string padded_left(const std::string& text, std::size_t width) {
  const std::size_t have = term::display_width(text);
  return have < width ? std::string(width - have, ' ') + text : text;
}

// The column where an entry's label begins: 2 spaces, 16 for the name, 1 space, 9 for the size and
// 2 spaces make 30. It has to change together with those widths.
const std::string kIndent(30, ' ');

// Goes through the entries once per group, so the groups come in the order of kGroups and the
// entries of a group keep the order they were given in.
std::string report_text(const std::vector<DiskEntry>& entries) {
  static constexpr std::array<std::pair<DiskEntryKind, std::string_view>, 3> kGroups = {{
      {DiskEntryKind::own, "disk.head.own"},
      {DiskEntryKind::model, "disk.head.models"},
      {DiskEntryKind::outside, "disk.head.outside"},
  }};
  std::string out;
  std::uint64_t rebuildable = 0;
  for (const auto& [kind, heading] : kGroups) {
    bool any = false;
    for (const DiskEntry& entry : entries) {
      if (entry.kind != kind) continue;
      // The heading waits for the first entry of its group, so an empty group prints neither
      // heading nor blank line.
      if (!any) out += tr(heading) + "\n";
      any = true;
      const std::string name = disk_entry_name(entry);
      out += "  " + padded_right(name, 16) + " " + padded_left(format_size_with_units(entry.size), 9) + "  " +
             (entry.label == name ? std::string() : entry.label) + "\n";
      if (!entry.paths.empty()) out += kIndent + entry.paths.front().string() + "\n";
      out += kIndent + render(entry.what) + "\n";
      out += kIndent + tr("disk.cost_label") + ": " + render(entry.cost) + "\n";
      // Only the program's own entries count towards the rebuildable total; a model or an outside
      // entry is left out even if it is marked rebuildable.
      if (entry.kind == DiskEntryKind::own && entry.rebuildable) rebuildable += entry.size;
    }
    if (any) out += "\n";
  }
  out += tr("disk.rebuildable_cli", {{"size", format_size_with_units(rebuildable)}}) + "\n";
  return out;
}

// Only a single y, Y, j or J (white space around it aside) goes on.
bool confirmed(const std::vector<const DiskEntry*>& chosen, const DiskCommandStreams& io) {
  std::string question = tr("disk.confirm") + "\n";
  // An entry with several paths shows only its first; one with none shows its label.
  for (const DiskEntry* entry : chosen)
    question += "  " + (entry->paths.empty() ? entry->label : entry->paths.front().string()) + "  " +
                format_size_with_units(entry->size) + "\n";
  question += "[y/N] ";
  std::fputs(question.c_str(), io.out);
  // The question ends without a line break, so without the flush it could stay in the buffer while
  // the program waits for the answer.
  std::fflush(io.out);
  return answered_yes(io.in, "yYjJ");
}

// run() has to come first: it fills config_, client_ and entries_, which the clearing methods use.
class DiskCommand {
 public:
  explicit DiskCommand(const DiskCommandStreams& io) : io_(io) {}

  int fail(const std::string& text, int status) {
    std::fputs(("quendral: " + text + "\n").c_str(), io_.err);
    return status;
  }
  void say(const std::string& text) {
    std::fputs((text + "\n").c_str(), io_.out);
    std::fflush(io_.out);
  }

  int run(const std::vector<std::string>& args) {
    auto loaded = load_config();
    if (!loaded) return fail(render(loaded.error()), 2);
    config_ = std::move(*loaded);
    // Accepted are no arguments, or exactly "clear" and one more. "clear" alone is refused, and
    // {"clear", "a", "b"} is reported back as "clear a b".
    if (!args.empty() && (args.size() != 2 || args[0] != "clear")) {
      std::string value;
      for (const auto& arg : args) value += (value.empty() ? "" : " ") + arg;
      return fail(tr("cli.unknown_value",
                     {{"value", value}, {"option", "--disk"}, {"values", "clear NAME, clear rebuildable"}}),
                  2);
    }
    // The one-shot command neither starts a helper nor waits for one.
    client_ = running_helper_client(config_.search);
    entries_ = disk_use_report(config_, models_loaded_by_running_helper(client_), true);
    if (args.empty()) {
      std::fputs(report_text(entries_).c_str(), io_.out);
      // The flush brings out a failed write, such as to a full disk, which then gives status 1.
      return std::fflush(io_.out) == 0 ? 0 : 1;
    }
    // "rebuildable" is taken as the keyword before any entry is looked up by name.
    return args[1] == "rebuildable" ? clear_rebuildable() : clear_named(args[1]);
  }

 private:
  int clear_rebuildable() {
    // Failures are collected beside the size freed, so the user learns what was cleared even when
    // the status is 1.
    const ClearedAll all = clear_rebuildable_entries(entries_, false, false, config_, *client_);
    say(tr("disk.cleared_all", {{"size", format_size_with_units(all.freed)}}));
    if (all.failures.empty()) return 0;
    std::string lines;
    // Joined into one text, so that only the first line gets the "quendral: " prefix.
    for (const Message& failure : all.failures) lines += (lines.empty() ? "" : "\n") + render(failure);
    return fail(lines, 1);
  }

  int clear_named(const std::string& name) {
    const auto chosen = match_disk_clear_target(entries_, name);
    if (chosen.empty()) {
      std::string names;
      for (const DiskEntry& entry : entries_) names += disk_entry_name(entry) + ", ";
      names += "images, rebuildable";
      return fail(tr("cli.unknown_value", {{"value", name}, {"option", "--disk clear"}, {"values", names}}), 2);
    }
    // A model is deleted through models_command by its key, and that command's status is returned;
    // the question below is not reached.
    if (chosen.front()->kind == DiskEntryKind::model) return models_command({"delete", chosen.front()->key}, io_);
    bool outside = false;
    for (const DiskEntry* entry : chosen) outside = outside || entry->kind == DiskEntryKind::outside;
    // One outside entry is enough to ask, and the question lists all the chosen ones. A refusal
    // clears nothing and still counts as success, status 0.
    if (outside && !confirmed(chosen, io_)) return 0;
    for (const DiskEntry* entry : chosen) {
      auto freed = clear_one_disk_entry(*entry, config_, *client_);
      // The first failure ends the loop: entries before it stay cleared and have been reported,
      // those after it are not tried.
      if (!freed) return fail(entry->label + ": " + render(freed.error()), 1);
      say(render(cleared_text(entry->label, *freed)));
    }
    return 0;
  }

  DiskCommandStreams io_;
  Config config_;
  helper::SharedHelperClient client_;
  std::vector<DiskEntry> entries_;
};

}  // namespace

int disk_use_command(const std::vector<std::string>& args, DiskCommandStreams streams) {
  return DiskCommand(streams).run(args);
}

}  // namespace quendral
