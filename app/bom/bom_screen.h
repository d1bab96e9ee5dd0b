#pragma once
// The bill-of-materials view as a screen in the Modal slot: F3 on a
// CycloneDX bill opens it in place of the plain viewer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/modal.h"
#include "core/bom/bom_error.h"
#include "core/bom/bom_view.h"

namespace quendral {

struct App;
struct KindAnswer;

// F3's answer for a bill of materials: the view opens, or the status line
// says why not and the chain goes on to the viewer; a file that is no bill
// is not this kind.
KindAnswer view_bom_file(App& app, const std::filesystem::path& path);

// Reads the bill at `path` on a job, rated for the App's today, and opens
// its view; a bill that cannot be shown gives `failed` its words instead,
// on the run loop.
void open_bom_view(App& app, const std::filesystem::path& path,
                   std::function<void(App&, const std::string&)> failed);

// The status-line words of a bill that cannot be shown.
std::string bom_error_text(const bom::BomError& error);

namespace modal {

struct BomScreen : ModalScreen {
  explicit BomScreen(bom::BomView v) : view(std::move(v)) {}
  mutable bom::BomView view;  // drawing keeps the tree's scroll in it
  // The view's runs (app/bom/bom_work.h): one is out at a time, and what
  // the keys ask meanwhile waits for it.
  bool working = false;                                // a regrouping or a comparison runs
  bool comparison_coming = false;                      // the run out is a comparison the view still wants
  std::optional<bom::GroupingMode> grouping_asked;     // the grouping last asked for, until the view has it
  std::optional<std::filesystem::path> compare_asked;  // the bill to compare with once the run out ends

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("cbom"); }
};

}  // namespace modal

}  // namespace quendral
