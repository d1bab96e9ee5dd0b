#include "app/dialogs/prompt.h"


#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/commands/dialog_keys.h"
#include "app/commands/prompt_answers.h"
#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/places/pack_formats.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The inner area less one column on each side (no columns when it is
// narrower than two).
term::Rect with_margin(term::Rect inner) {
  if (inner.width < 2) return term::Rect{inner.x, inner.y, 0, inner.height};
  return term::Rect{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                    inner.height};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) term::decode_utf8(text, pos);
  return n;
}

}  // namespace

PromptKind prompt_kind(const modal::PromptPurpose& purpose) {
  namespace p = modal::purpose;
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, p::CopyTo>) return PromptKind::CopyTo;
        else if constexpr (std::is_same_v<T, p::MoveTo>) return PromptKind::MoveTo;
        else if constexpr (std::is_same_v<T, p::Rename>) return PromptKind::Rename;
        else if constexpr (std::is_same_v<T, p::ExtractTo>) return PromptKind::ExtractTo;
        else if constexpr (std::is_same_v<T, p::PackInto>) return PromptKind::PackTarget;
        else if constexpr (std::is_same_v<T, p::PackPassword>) return PromptKind::PackPassword;
        else if constexpr (std::is_same_v<T, p::PackConfirm>) return PromptKind::PackPasswordAgain;
        else if constexpr (std::is_same_v<T, p::OperationPassword> || std::is_same_v<T, p::ArchivePassword> ||
                           std::is_same_v<T, p::MemberPassword>)
          return PromptKind::Unlock;
        else if constexpr (std::is_same_v<T, p::NewFolder> || std::is_same_v<T, p::NewBranch>)
          return PromptKind::Create;
        else if constexpr (std::is_same_v<T, p::GoTo>) return PromptKind::GoTo;
        else if constexpr (std::is_same_v<T, p::MarkGroup>) return PromptKind::MarkGroup;
        else return PromptKind::Other;
      },
      purpose);
}

bool prompt_is_masked(PromptKind kind) {
  return kind == PromptKind::PackPassword || kind == PromptKind::PackPasswordAgain || kind == PromptKind::Unlock;
}

bool prompt_shows_warning(PromptKind kind) {
  return kind == PromptKind::CopyTo || kind == PromptKind::MoveTo || kind == PromptKind::PackTarget;
}

std::string prompt_verb(PromptKind kind, bool mark) {
  switch (kind) {
    case PromptKind::CopyTo: return tr("verb.copy");
    case PromptKind::MoveTo: return tr("verb.move");
    case PromptKind::Rename: return tr("verb.rename");
    case PromptKind::ExtractTo: return tr("verb.extract");
    case PromptKind::PackTarget:
    case PromptKind::PackPassword:
    case PromptKind::PackPasswordAgain: return tr("verb.pack");
    case PromptKind::Unlock: return tr("verb.unlock");
    case PromptKind::Create: return tr("verb.create");
    case PromptKind::GoTo: return tr("verb.go");
    case PromptKind::MarkGroup: return tr(mark ? "verb.mark" : "verb.unmark");
    case PromptKind::Other: break;
  }
  return tr("common.apply");
}

std::optional<std::string> pack_format_id(std::string_view name) {
  const PackFormat* format = pack_format_of_name(name);
  if (!format) return std::nullopt;
  return std::string(format->id);
}

std::string next_pack_ending(std::string_view name, bool back) { return pack_target_name(name, back); }

void open_modal_prompt(App& app, std::string title, std::string label, std::string field,
                       modal::PromptPurpose purpose) {
  app.input().status_line.reset();
  app.input().prompt_warning.reset();
  app.screens().modal.emplace(
      modal::Prompt{std::move(title), std::move(label), std::move(field), std::move(purpose)});
}

namespace modal {

KeyAnswer Prompt::key(App& app, const KeyChord& key) {
  using K = ChordKey::Kind;
  if (key.key.kind == K::Enter) {
    apply_dialog_answer(app, std::move(purpose), field);
    return KeyAnswer::Leave;
  }
  if (key.key.kind == K::Char && key.ctrl && !key.shift && key.key.code == U'u') {
    field.clear();
  } else if (key.key.kind == K::Backspace) {
    pop_last_character(field);
  } else if (key.key.kind == K::Tab) {
    if (std::holds_alternative<purpose::PackInto>(purpose)) {
      field = next_pack_ending(field, key.shift);
      if (auto id = pack_format_id(field)) {
        const std::string format_key = std::string("archive.format_") + *id;  // one key per format
        app.input().status_line = tr(format_key);
      } else {
        app.input().status_line.reset();
      }
    }
  } else if (std::optional<char32_t> typed = typed_character(key)) {
    append_utf8(field, *typed);
  }
  return KeyAnswer::Stay;
}

std::optional<term::Position> Prompt::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  using term::Alignment;
  using term::Constraint;
  const Theme& theme = app.looks().theme;
  PromptKind kind = prompt_kind(purpose);
  std::size_t width = std::clamp<std::size_t>(text_width(label) + 4, 70, 110);
  term::Rect area = centered_rect(screen, clamp16(width), 6);
  term::Rect inner = with_margin(themed_block(buffer, theme, area, title));
  auto rows = term::split(inner, term::Direction::Vertical,
                          {Constraint::length(1), Constraint::length(1), Constraint::length(1), Constraint::length(1)});
  draw_text_row(buffer, rows[0], label, Alignment::Left);
  const std::optional<std::string>& warning = app.input().prompt_warning;
  if (warning && prompt_shows_warning(kind))
    draw_text_row(buffer, rows[1], pad_or_cut_to_width(*warning, rows[1].width), Alignment::Left,
                  theme_style(theme.git_conflict));
  std::string shown = field;
  if (prompt_is_masked(kind)) shown.assign(char_count(field), '*');
  bool mark = true;
  if (const auto* m = std::get_if<purpose::MarkGroup>(&purpose)) mark = m->mark;
  std::optional<term::Position> cursor;
  if (!rows[2].empty()) cursor = draw_input_field(buffer, theme, rows[2], shown);
  draw_text_row(buffer, rows[3], dialog_key_hints(prompt_verb(kind, mark)), Alignment::Center);
  return cursor;
}

std::optional<std::string> Prompt::help_feature() const {
  static constexpr const char* ids[] = {"copy",
                                        "move_and_rename",
                                        "move_and_rename",
                                        "pack_and_extract",
                                        "pack_and_extract",
                                        "pack_and_extract",
                                        "pack_and_extract",
                                        "archive_passwords",
                                        "archive_passwords",
                                        "archive_passwords",
                                        "new_folder",
                                        "git_branches",
                                        "moving",
                                        "marking",
                                        "properties",
                                        "convert_media",
                                        "edit_pictures",
                                        "split_and_join"};
  static_assert(std::size(ids) == std::variant_size_v<PromptPurpose>);
  return std::string(ids[purpose.index()]);
}

}  // namespace modal

}  // namespace quendral
