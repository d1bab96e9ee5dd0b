#include "app/virus_scan/virus_findings_keys.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/base/error.h"
#include "core/fs/bin.h"
#include "core/i18n/render.h"
#include "app/virus_scan/virus_results_dialog.h"

namespace quendral {

namespace {

// Moves the file into the folder, creating the folder when needed. A name
// that is taken there gets a number before its ending.
Status quarantine_file(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  std::filesystem::path target = folder / file.filename();
  for (int n = 2; std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found; ++n)
    target = folder / (file.stem().string() + " (" + std::to_string(n) + ")" + file.extension().string());
  std::filesystem::rename(file, target, ec);
  if (ec) return Error::os(ec.value(), file.string());
  return {};
}

}  // namespace

bool virus_findings_key(App& app, VirusResultsView& view, const KeyChord& key) {
  using K = ChordKey::Kind;
  const std::optional<char32_t> typed = typed_character(key);
  view.choices.resize(view.found.size(), 0);
  switch (key.key.kind) {
    case K::Up:
      if (view.selected > 0) --view.selected;
      return true;
    case K::Down:
      if (view.selected + 1 < view.found.size()) ++view.selected;
      return true;
    case K::Enter: {
      std::optional<std::string> failure;
      for (std::size_t i = 0; i < view.found.size(); ++i) {
        Status done;
        if (view.choices[i] == 1) done = move_to_trash(view.found[i].path);
        else if (view.choices[i] == 2 && view.quarantine_dir) done = quarantine_file(view.found[i].path, *view.quarantine_dir);
        if (!done && !failure) failure = render(done.error());
      }
      if (failure) app.input().status_line = std::move(*failure);
      return false;
    }
    default: break;
  }
  if (!typed || view.selected >= view.found.size()) return true;
  switch (*typed) {
    case U'n':
    case U'N': view.choices[view.selected] = 0; break;
    case U'b':
    case U'B': view.choices[view.selected] = 1; break;
    case U'q':
    case U'Q':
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
