#include "app/commands/view_or_edit.h"

#include <memory>
#include <optional>

#include "app/commands/ebook_commands.h"
#include "app/commands/file_facts_view.h"
#include "app/commands/file_kind_views.h"
#include "app/commands/table_preview_view.h"
#include "app/commands/transcript_view.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "app/shell/view_load_job.h"
#include "core/archive/nested_archives.h"
#include "core/archive/sevenz_listing.h"
#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "app/commands/history_peek.h"
#include "core/places/archive_place.h"
#include "core/places/password_needed.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The kinds F3 tries before the viewer, in order.
constexpr FileKindView kViewChain[] = {
    FileKindView::SplitArchiveParts, FileKindView::HistoryPeek, FileKindView::NameIndexReport,
    FileKindView::Ebook,             FileKindView::FileFacts,   FileKindView::Table,
    FileKindView::Provenance,        FileKindView::Transcript,  FileKindView::Game,
    FileKindView::Bom,
};

// The chain from the kind after `after` on (from the first without it).
void view_item_from(App& app, const fs::path& path, std::optional<FileKindView> after) {
  bool reached = !after.has_value();
  for (FileKindView kind : kViewChain) {
    if (!reached) {
      reached = kind == *after;
      continue;
    }
    if (kind == FileKindView::SplitArchiveParts) {
      // The first part of a 7z split into parts, with a later one missing,
      // says which, as Enter on it does, rather than show its bytes.
      if (std::optional<Message> missing = check_split_7z_parts(path)) {
        app.input().status_line = render(*missing);
        return;
      }
      continue;
    }
    if (kind == FileKindView::HistoryPeek) {
      if (view_history_file(app, path)) return;
      continue;
    }
    // Workbooks, EPUB books and Outlook messages are read here; the facts
    // of other kinds come from the parts that read them.
    if (kind == FileKindView::FileFacts && view_file_facts(app, path)) return;
    if (kind == FileKindView::Ebook && view_ebook(app, path)) return;
    if (kind == FileKindView::Table && view_table_preview(app, path)) return;
    if (kind == FileKindView::Transcript && view_transcript(app, path)) return;
    KindAnswer answer = file_kind_views(app).view(app, kind, path);
    if (answer.outcome == KindAnswer::Outcome::Done) return;
    if (answer.outcome == KindAnswer::Outcome::Failed) app.input().status_line = std::move(answer.status);
  }
  edit_file_command(app, Action::View, path);
}

void view_member_asking(App& app, const fs::path& member, const std::optional<std::string>& typed);

// A database whose other files stay in the archive when one is unpacked
// (Scid's .si4 and .si5, ChessBase's .cbh and .cbv) cannot be read from
// its copy.
bool is_database_of_several_files(const fs::path& path) {
  const std::string extension = ascii_lower(path.extension().string());
  return extension == ".si4" || extension == ".si5" || extension == ".cbh" || extension == ".cbv";
}

// What follows the unpacking of a member, on the run loop: the password
// prompt for a locked archive, the board for a games file, else the
// `viewer` setting or the viewer on the copy.
void open_member_copy(App& app, const fs::path& member, const std::optional<std::string>& typed,
                      const Result<fs::path>& copy) {
  if (!copy) {
    if (needs_password(copy.error()))
      open_job_dialog(app.screens().modal, app.screens().pending, unlock_prompt(tr(typed ? "archive.locked_again" : "archive.locked_label"),
                                                [member](App& app, const std::string& password) {
                                                  if (!password.empty()) view_member_asking(app, member, password);
                                                }));
    else
      app.input().status_line = render(copy.error());
    return;
  }
  // A games file opens on the board from its copy.
  if (!is_database_of_several_files(*copy) &&
      file_kind_views(app).view(app, FileKindView::Game, *copy).outcome == KindAnswer::Outcome::Done)
    return;
  if (auto viewer = app.looks().config.viewer) {
    prefill_command_line(app, *viewer, *copy);
    return;
  }
  view_copy_command(app, *copy, member);
}

// Views a member of an archive, asking for the password when it is locked.
// The member is unpacked on a job (a large one takes long), which Esc
// stops; a new F3 meanwhile lets it go. A password typed for it is tried on
// the innermost archive the member lies in and kept only once it opens the
// member; a wrong one asks again, saying so.
void view_member_asking(App& app, const fs::path& member, const std::optional<std::string>& typed) {
  std::string label = tr("archive.unpacking_to_look", {{"name", to_valid_utf8(member.filename().native())}});
  start_view_load_labelled(app, std::move(label), [member, typed]() -> ViewOpener {
    auto copy = std::make_shared<const Result<fs::path>>(extract_member_to_peek(member, typed));
    return [member, typed, copy](App& app) { open_member_copy(app, member, typed, *copy); };
  });
}

}  // namespace

void view_item_after(App& app, const fs::path& path, FileKindView done) { view_item_from(app, path, done); }

void view_archive_member(App& app, const fs::path& member) { view_member_asking(app, member, std::nullopt); }

std::optional<std::string> edit_refusal(const fs::path& path) {
  if (const std::optional<ArchivePlace> archive = archive_place_of(path.parent_path()))
    return tr("archive.copy_out_hint", {{"archive", to_valid_utf8(archive->archive.filename().native())}});
  const PlaceClass place = classify_place(path);
  if (place == PlaceClass::Snapshot) return tr("zfs.read_only");
  if (place == PlaceClass::History || place == PlaceClass::Branches) return tr("history.read_only");
  return std::nullopt;
}

bool view_or_edit_archive_member(App& app, Action action, const fs::path& path) {
  if (!archive_place_of(path.parent_path())) return false;
  if (action == Action::View)
    view_archive_member(app, path);
  else
    app.input().status_line = edit_refusal(path);
  return true;
}

void view_or_edit_item(App& app, Action action) {
  const PanelEntry* entry = app.panels().active_panel().current();
  if (!entry || entry->is_dir || entry->is_parent_row()) return;
  const fs::path path = entry->path();
  if (view_or_edit_archive_member(app, action, path)) return;
  if (action != Action::View) {
    if (std::optional<std::string> refusal = edit_refusal(path))
      app.input().status_line = std::move(*refusal);
    else
      edit_file_command(app, action, path);
    return;
  }
  view_item_from(app, path, std::nullopt);
}

}  // namespace quendral
