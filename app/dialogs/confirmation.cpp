#include "app/dialogs/confirmation.h"

#include <type_traits>
#include <utility>

#include "app/commands/branch_commands.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/repository_places.h"
#include "app/commands/setting_change_command.h"
#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral::modal {

namespace {

// The verb of the key-hint row.
std::string yes_verb(const ConfirmPurpose& purpose) {
  return std::visit(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, confirm::Delete>) return p.for_good ? tr("common.delete") : tr("app.move_to_trash");
        else if constexpr (std::is_same_v<T, confirm::SwitchBranch>) return tr("verb.switch");
        else if constexpr (std::is_same_v<T, confirm::HistoryServer>) return tr("history.ask_server_yes");
        else if constexpr (std::is_same_v<T, confirm::Searchable>) return tr("searchable.go");
        else if constexpr (std::is_same_v<T, confirm::Media>) return tr("media.go");
        else if constexpr (std::is_same_v<T, confirm::Transcribe>) return tr("whisper.go");
        // Export kind 0 builds an AsciiDoc PDF; the others are draw.io formats.
        else if constexpr (std::is_same_v<T, confirm::Export>) return tr(p.export_kind != 0 ? "export.go_drawio" : "export.go_adoc");
        else if constexpr (std::is_same_v<T, confirm::VirusScan>) return tr("viruses.go");
        else if constexpr (std::is_same_v<T, confirm::ArchiveRoom>) return tr("archive.room_go");
        else if constexpr (std::is_same_v<T, confirm::SettingChange>) return tr("common.apply");
        else return tr(p.target_format ? "ebook.go" : "ebook.go_view");
      },
      purpose);
}

// The questions before a job that makes files show their plan.
bool shows_a_plan(const ConfirmPurpose& purpose) {
  return !std::holds_alternative<confirm::Delete>(purpose) && !std::holds_alternative<confirm::SwitchBranch>(purpose) &&
         !std::holds_alternative<confirm::HistoryServer>(purpose) && !std::holds_alternative<confirm::SettingChange>(purpose);
}

}  // namespace

KeyAnswer Confirmation::key(App& app, const KeyChord& key) {
  const std::optional<char32_t> typed = typed_character(key);
  const bool yes = key.key.kind == ChordKey::Kind::Enter || typed == U'y' || typed == U'Y';
  if (!yes && typed != U'n' && typed != U'N') return KeyAnswer::Stay;
  if (!yes) return KeyAnswer::Leave;
  if (auto* d = std::get_if<confirm::Delete>(&purpose)) start_confirmed_delete(app, std::move(d->paths), d->for_good);
  if (auto* h = std::get_if<confirm::HistoryServer>(&purpose)) {
    // The panel moves while the question is still in the slot; the Leave
    // below closes it afterwards.
    const std::string server = h->server;
    const std::filesystem::path place = h->place;
    allow_history_server(app, server, place);
  }
  if (auto* s = std::get_if<confirm::SwitchBranch>(&purpose))
    start_branch_switch(app, std::move(s->folder), std::move(s->entry_name));
  if (auto* r = std::get_if<confirm::ArchiveRoom>(&purpose))
    start_file_operation(app, static_cast<FileJobKind>(r->job_kind), std::move(r->items), std::move(r->target),
                         std::move(r->password), std::move(r->select_name));
  if (auto* c = std::get_if<confirm::SettingChange>(&purpose)) save_setting_change(app, c->changes);
  // The other yeses start jobs that come with their commands; until then a
  // yes closes the question like a no.
  return KeyAnswer::Leave;
}

std::optional<term::Position> Confirmation::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  const bool plan = shows_a_plan(purpose);
  term::Paragraph body =
      term::Paragraph(text).alignment(plan ? term::Alignment::Left : term::Alignment::Center).wrap(true);
  draw_body_and_hints(buffer, app.looks().theme, dialog_rect_for_text(screen, plan ? 64 : 60, body), title, body,
                      dialog_key_hints(yes_verb(purpose)));
  return std::nullopt;
}

std::optional<std::string> Confirmation::help_feature() const {
  return std::visit(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, confirm::Delete>) return "delete";
        else if constexpr (std::is_same_v<T, confirm::SwitchBranch>) return "git_branches";
        else if constexpr (std::is_same_v<T, confirm::HistoryServer>) return p.feature;
        else if constexpr (std::is_same_v<T, confirm::Searchable>) return "searchable_pdf";
        else if constexpr (std::is_same_v<T, confirm::Media>) return "convert_media";
        else if constexpr (std::is_same_v<T, confirm::Transcribe>) return "transcripts";
        else if constexpr (std::is_same_v<T, confirm::Export>) return p.export_kind == 0 ? "adoc_pdf" : "drawio_export";
        else if constexpr (std::is_same_v<T, confirm::VirusScan>) return "virus_scan";
        else if constexpr (std::is_same_v<T, confirm::ArchiveRoom>) return "pack_and_extract";
        else if constexpr (std::is_same_v<T, confirm::SettingChange>) return "long_files";
        else return "ebooks";
      },
      purpose);
}

}  // namespace quendral::modal
