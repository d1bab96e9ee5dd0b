#pragma once
// The virus scan results: every file found with what will be done with it
// (leave it, the bin or quarantine), and what else the scan reported.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/config/theme.h"
#include "core/fs/quarantine.h"

namespace quendral {

struct App;

struct VirusFound {
  std::filesystem::path path;
  std::string name;  // what was found in it
  std::optional<FileIdentity> identity;  // the file as it was scanned; none: not known
};

// What the dialog reads; the command layer fills and changes it.
struct VirusResultsView {
  std::vector<VirusFound> found;
  std::uint64_t files_scanned = 0;
  std::vector<std::uint8_t> choices;  // per file found: 0 leave it, 1 the bin, 2 quarantine
  std::size_t selected = 0;
  std::vector<std::string> report_lines;  // the scan's report, already in words
  std::optional<std::filesystem::path> quarantine_dir;
};

// The choice's label: "Leave it", "Bin" or "Quarantine".
std::string virus_choice_label(std::uint8_t choice);

// The rectangle of the dialog and how many list rows it has.
struct VirusResultsLayout {
  term::Rect area;
  std::size_t heading_lines = 0;
  std::size_t report_lines = 0;
  std::size_t list_rows = 0;
};
VirusResultsLayout virus_results_layout(term::Rect screen, const VirusResultsView& view);

void draw_virus_results(term::Buffer& buffer, const Theme& theme, term::Rect screen, const App& app,
                        const VirusResultsView& view);

namespace modal {

// What a virus scan found, with the choice made for each file.
struct VirusFindings : ModalScreen {
  VirusFindings() = default;
  explicit VirusFindings(VirusResultsView view) : results(std::move(view)) {}
  VirusResultsView results;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("virus_scan"); }
};

}  // namespace modal

}  // namespace quendral
