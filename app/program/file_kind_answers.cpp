/*
 * Ties each special file view to the function that opens it, behind the FileKindViews interface.
 * Callers share a const object that holds no state of its own.
 */
#include "app/program/file_kind_answers.h"

#include "app/boards/board_actions.h"
#include "app/bom/bom_screen.h"
#include "app/commands/file_kind_views.h"
#include "app/provenance/provenance_screen.h"

namespace quendral {
namespace {

class ProgramFileKindViews : public FileKindViews {
 public:
  KindAnswer view(App& app, FileKindView kind, const std::filesystem::path& path) const override {
    switch (kind) {
      case FileKindView::Bom: return view_bom_file(app, path);
      case FileKindView::Game: return view_game_file(app, path);
      case FileKindView::Provenance: return view_provenance_file(app, path);
      // A kind without a case above gets a default-made answer, so a new kind needs its case here.
      default: return {};
    }
  }
};

}  // namespace

std::shared_ptr<const FileKindViews> program_file_kind_views() { return std::make_shared<const ProgramFileKindViews>(); }

}  // namespace quendral
