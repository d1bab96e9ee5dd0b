/*
 * Turns keys into changes of the view that the results dialog draws, and on Enter carries the
 * choices out. Moves change the selected index, letters change the number kept for that file, and
 * nothing on disk is touched before Enter. Enter works through the list once, collects what went
 * wrong, lists both panels again and then reports. It is the one key answered with false, which
 * the dialog hands on as Leave.
 */
#include "app/virus_scan/virus_findings_keys.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/commands/details_dialog.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/job_end_report.h"
#include "app/shell/screens.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/base/error.h"
#include "core/fs/bin.h"
#include "core/fs/quarantine.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/virus_scan/virus_results_dialog.h"

namespace quendral {

namespace {

// Does what was chosen for each file found, in list order, each only while
// it is still the file that was found; then tells how it went.
void act_on_findings(App& app, const VirusResultsView& view) {
  // The two ways are counted apart because the closing line names both; the files left are worked
  // out from them.
  std::uint64_t binned = 0, quarantined = 0;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < view.found.size(); ++i) {
    // A file without an entry in the choices counts as 0 and is left alone.
    const std::uint8_t choice = i < view.choices.size() ? view.choices[i] : 0;
    if (choice == 0) continue;
    const VirusFound& found = view.found[i];
    const std::string shown = found.path.string();
    // Without the identity taken at the scan there is nothing to compare the file with, so it is
    // neither binned nor quarantined.
    if (!found.identity) {
      problems.push_back(shown + ": " + tr("viruses.unsure"));
      continue;
    }
    // The path may name another file by now, since time passes between scan and Enter. The check
    // stands before both actions; the quarantine gets the identity as well and can answer Changed
    // itself.
    if (!is_still_the_file_found(found.path, *found.identity)) {
      problems.push_back(shown + ": " + tr("viruses.changed"));
      continue;
    }
    if (choice == 1) {
      if (Status done = move_to_trash(found.path); done) ++binned;
      else problems.push_back(shown + ": " + render(done.error()));
      continue;
    }
    // Reached with the choice for quarantine. The message names no file because it is the folder
    // that is lacking.
    if (!view.quarantine_dir) {
      problems.push_back(tr("viruses.no_quarantine"));
      continue;
    }
    auto moved = quarantine_file(found.path, *found.identity, found.name, *view.quarantine_dir);
    if (std::holds_alternative<std::filesystem::path>(moved)) {
      ++quarantined;
      continue;
    }
    const QuarantineFailure& failure = std::get<QuarantineFailure>(moved);
    switch (failure.why) {
      case QuarantineRefusal::Changed: problems.push_back(shown + ": " + tr("viruses.changed")); break;
      case QuarantineRefusal::NotYours: problems.push_back(shown + ": " + tr("viruses.not_yours")); break;
      case QuarantineRefusal::NoFolder: problems.push_back(tr("viruses.no_quarantine")); break;
      case QuarantineRefusal::Other:
        problems.push_back(shown + ": " + (failure.error ? render(*failure.error) : std::string()));
        break;
    }
  }
  relist_both_panels(app);
  if (problems.empty()) {
    // Reached only when nothing went wrong, so the rest are the files with choice 0: of 5 found, 2
    // binned and 1 quarantined leave 2. No file is counted twice, so this can't go below zero.
    const std::uint64_t left = view.found.size() - binned - quarantined;
    app.input().status_line = tr("viruses.done", {{"bin", std::to_string(binned)},
                                                  {"quarantine", std::to_string(quarantined)},
                                                  {"left", std::to_string(left)}});
    return;
  }
  std::string text;
  for (const std::string& line : problems) text += (text.empty() ? "" : "\n") + line;
  app.screens().modal.emplace(show_details_dialog(tr("viruses.failed_act"), text));
}

}  // namespace

bool virus_findings_key(App& app, VirusResultsView& view, const KeyChord& key) {
  using K = ChordKey::Kind;
  const std::optional<char32_t> typed = typed_character(key);
  // Gives each file found an entry before any key uses one by index; new entries start as 0.
  view.choices.resize(view.found.size(), 0);
  switch (key.key.kind) {
    case K::Up:
      if (view.selected > 0) --view.selected;
      return true;
    case K::Down:
      // Adding to the index instead of taking 1 from the size keeps an empty list from wrapping
      // round to a huge number.
      if (view.selected + 1 < view.found.size()) ++view.selected;
      return true;
    case K::Home: view.selected = 0; return true;
    case K::End: view.selected = view.found.empty() ? 0 : view.found.size() - 1; return true;
    case K::Enter:
      // The dialog has left its slot by now: the report may take it.
      act_on_findings(app, view);
      return false;
    default: break;
  }
  // Keys that type no character, and letters pressed on an empty list, change nothing and keep the
  // dialog open.
  if (!typed || view.selected >= view.found.size()) return true;
  switch (*typed) {
    case U'n':
    case U'N': view.choices[view.selected] = 0; break;
    case U'b':
    case U'B': view.choices[view.selected] = 1; break;
    case U'q':
    case U'Q':
      // Without a quarantine folder the letter is ignored and the earlier choice stays.
      if (view.quarantine_dir) view.choices[view.selected] = 2;
      break;
    default: break;
  }
  return true;
}

KeyAnswer modal::VirusFindings::key(App& app, const KeyChord& key) {
  return virus_findings_key(app, results, key) ? KeyAnswer::Stay : KeyAnswer::Leave;
}

}  // namespace quendral
