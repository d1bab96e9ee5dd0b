#include "app/commands/dialog_keys.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/commands/delete_start.h"
#include "app/commands/first_run_guide.h"
#include "app/commands/text_prompt.h"
#include "app/shell/app.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/platform/features.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

std::optional<Action> action_of(const App& app, const KeyChord& key) {
  auto it = app.key_map.find(key);
  if (it == app.key_map.end()) return std::nullopt;
  return it->second;
}

struct KeyFacts {
  const KeyChord& key;
  std::optional<Action> action;
  std::optional<char32_t> typed;
  bool close = false;
};

enum class Answer { Yes, No, Stay };

Answer confirmation_answer(const KeyFacts& k) {
  if (k.key.key.kind == K::Enter || k.typed == U'y' || k.typed == U'Y') return Answer::Yes;
  if (k.close || k.typed == U'n' || k.typed == U'N') return Answer::No;
  return Answer::Stay;
}

std::string prompt_feature(const modal::PromptPurpose& purpose) {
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
  return ids[purpose.index()];
}

// Puts a dialog back into the slot, over anything a step put there meanwhile.
template <class T>
void keep(App& app, T dialog) {
  app.modal.emplace(std::move(dialog));
}

// Removes the last character (a whole UTF-8 sequence).
void pop_last_char(std::string& text) {
  if (text.empty()) return;
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

void keys_help_key(App& app, modal::KeysHelp help, const KeyFacts& k) {
  if (k.typed == U'g' || k.typed == U'G') {
    app.modal.emplace(modal::FirstRunGuide{});
    return;
  }
  switch (k.key.key.kind) {
    case K::Tab: open_features_overlay(app, ""); return;
    case K::PageUp: help.scroll = help.scroll >= 10 ? help.scroll - 10 : 0; break;
    case K::PageDown: help.scroll = static_cast<std::uint16_t>(help.scroll + 10); break;
    case K::Up: help.scroll = help.scroll >= 1 ? help.scroll - 1 : 0; break;
    case K::Down: help.scroll = static_cast<std::uint16_t>(help.scroll + 1); break;
    default: return;
  }
  keep(app, help);
}

void features_key(App& app, modal::Features overlay, const KeyFacts& k) {
  if (k.close || k.action == Action::Help) {
    if (overlay.back) app.modal.emplace(std::move(*overlay.back));
    return;
  }
  FeaturesView& view = overlay.view;
  auto refilter = [&] {
    view.shown = filter_features(app.config.keys, view.filter);
    view.selected = 0;
    view.message.reset();
  };
  auto move_by = [&](long step) {
    if (view.shown.empty()) return;
    long at = static_cast<long>(view.selected) + step;
    long last = static_cast<long>(view.shown.size()) - 1;
    view.selected = static_cast<std::size_t>(std::clamp(at, 0L, last));
  };
  switch (k.key.key.kind) {
    case K::Tab: app.modal.emplace(modal::KeysHelp{0}); return;
    case K::Enter:
      // Opening a feature's link comes with the clipboard and browser
      // helpers; until then Enter only clears an old message.
      view.message.reset();
      break;
    case K::Backspace:
      if (!view.filter.empty()) {
        pop_last_char(view.filter);
        refilter();
      }
      break;
    case K::PageUp: move_by(-5); break;
    case K::PageDown: move_by(5); break;
    case K::Up: move_by(-1); break;
    case K::Down: move_by(1); break;
    default:
      if (k.typed) {
        append_utf8(view.filter, *k.typed);
        refilter();
      }
      break;
  }
  keep(app, std::move(overlay));
}

// Screens whose keys come with them: the close key closes them, other keys keep them.
template <class T>
void close_on_close_key(App& app, T dialog, const KeyFacts& k) {
  if (k.close) return;
  keep(app, std::move(dialog));
}

// The viewer and the editor bring back the dialog they were opened from.
template <class T>
void close_with_back(App& app, T view, const KeyFacts& k) {
  if (!k.close) {
    keep(app, std::move(view));
    return;
  }
  if (view.back) app.modal.emplace(std::move(*view.back));
}

// The guide reads keys as the terminal reports them.
term::KeyEvent key_event_of(const KeyChord& chord) {
  using C = term::KeyCode;
  term::KeyEvent e;
  e.mods.ctrl = chord.ctrl;
  e.mods.alt = chord.alt;
  e.mods.shift = chord.shift;
  switch (chord.key.kind) {
    case K::F: e.code = term::function_key(static_cast<int>(chord.key.code)); break;
    case K::Char: e.ch = chord.key.code; break;
    case K::Enter: e.code = C::Enter; break;
    case K::Esc: e.code = C::Esc; break;
    case K::Tab: e.code = C::Tab; break;
    case K::Backspace: e.code = C::Backspace; break;
    case K::Delete: e.code = C::Delete; break;
    case K::Insert: e.code = C::Insert; break;
    case K::Home: e.code = C::Home; break;
    case K::End: e.code = C::End; break;
    case K::PageUp: e.code = C::PageUp; break;
    case K::PageDown: e.code = C::PageDown; break;
    case K::Up: e.code = C::Up; break;
    case K::Down: e.code = C::Down; break;
    case K::Left: e.code = C::Left; break;
    case K::Right: e.code = C::Right; break;
    case K::Menu: break;  // no character: the guide ignores it
  }
  return e;
}

}  // namespace

std::optional<char32_t> typed_character(const KeyChord& key) {
  if (key.key.kind != K::Char) return std::nullopt;
  char32_t c = key.key.code;
  if (!key.ctrl && !key.alt) {
    if (key.shift && c >= U'a' && c <= U'z') return c - U'a' + U'A';
    return c;
  }
  if (key.ctrl && key.alt) {
    bool ascii_alnum = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (ascii_alnum || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

std::string dialog_feature_id(const Modal& dialog) {
  if (auto* p = dialog.as<modal::Prompt>()) return prompt_feature(p->purpose);
  if (dialog.is<modal::ConfirmDelete>()) return "delete";
  if (dialog.is<modal::ConfirmSwitchBranch>()) return "git_branches";
  if (auto* a = dialog.as<modal::AskHistoryServer>()) return a->feature;
  if (auto* m = dialog.as<modal::Menu>()) return m->feature;
  if (dialog.is<modal::ConfigProblems>()) return "configuration";
  if (dialog.is<modal::ConfirmSearchable>()) return "searchable_pdf";
  if (dialog.is<modal::ConfirmMedia>()) return "convert_media";
  if (dialog.is<modal::ConfirmTranscribe>()) return "transcripts";
  if (auto* e = dialog.as<modal::ConfirmExport>()) return e->export_kind == 0 ? "adoc_pdf" : "drawio_export";
  if (dialog.is<modal::ConfirmVirusScan>() || dialog.is<modal::VirusFindings>()) return "virus_scan";
  if (dialog.is<modal::BomView>()) return "cbom";
  if (dialog.is<modal::ProvenanceView>()) return "provenance";
  if (dialog.is<modal::GitConfigView>()) return "git_config";
  if (dialog.is<modal::ConfirmEbook>()) return "ebooks";
  if (dialog.is<modal::Replace>()) return "find_replace";
  if (dialog.is<modal::Attrs>()) return "permissions_and_dates";
  if (dialog.is<modal::CompareFolders>()) return "compare_folders";
  if (dialog.is<modal::Viewer>()) return "view_and_edit";
  if (dialog.is<modal::Editor>()) return "editor";
  if (dialog.is<modal::CompareFiles>()) return "compare_files";
  if (dialog.is<modal::BoardView>()) return "chess";
  if (dialog.is<modal::GoView>()) return "go";
  if (dialog.is<modal::SpaceView>()) return "space";
  if (dialog.is<modal::Settings>()) return "settings_window";
  if (dialog.is<modal::FirstRunGuide>()) return "first_run";
  return {};
}

void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back) {
  modal::Features overlay;
  overlay.view.shown = filter_features(app.config.keys, query);
  overlay.view.filter = std::move(query);
  overlay.back = std::move(back);
  app.modal.emplace(std::move(overlay));
}

void dispatch_action(App& app, const KeyChord& key) {
  if (!app.modal) return;
  std::optional<Action> action = action_of(app, key);
  KeyFacts k{key, action, typed_character(key), key.key.kind == K::Esc || action == Action::Quit};

  Modal dialog = std::move(*app.modal);
  app.modal.reset();

  if (action == Action::Help && !dialog.is<modal::Find>() && !dialog.is<modal::KeysHelp>() &&
      !dialog.is<modal::Features>()) {
    std::string query = tr("feature." + dialog_feature_id(dialog) + ".title");
    open_features_overlay(app, std::move(query), std::make_unique<Modal>(std::move(dialog)));
    return;
  }

  if (auto* p = dialog.as<modal::Prompt>()) {
    prompt_key(app, std::move(*p), key, k.typed, k.close);
  } else if (auto* d = dialog.as<modal::ConfirmDelete>()) {
    switch (confirmation_answer(k)) {
      case Answer::Yes: start_confirmed_delete(app, std::move(d->paths), d->for_good); break;
      case Answer::No: break;
      case Answer::Stay: keep(app, std::move(*d)); break;
    }
  } else if (dialog.is<modal::ConfirmSwitchBranch>() || dialog.is<modal::AskHistoryServer>() ||
             dialog.is<modal::ConfirmSearchable>() || dialog.is<modal::ConfirmMedia>() ||
             dialog.is<modal::ConfirmTranscribe>() || dialog.is<modal::ConfirmExport>() ||
             dialog.is<modal::ConfirmVirusScan>() || dialog.is<modal::ConfirmEbook>()) {
    // Their yes starts jobs that come with those commands; until then a yes
    // closes the question like a no.
    if (confirmation_answer(k) == Answer::Stay) app.modal.emplace(std::move(dialog));
  } else if (auto* h = dialog.as<modal::KeysHelp>()) {
    keys_help_key(app, *h, k);
  } else if (auto* f = dialog.as<modal::Features>()) {
    features_key(app, std::move(*f), k);
  } else if (dialog.is<modal::Message>() || dialog.is<modal::ConfigProblems>()) {
    // Any key closes them.
  } else if (auto* g = dialog.as<modal::FirstRunGuide>()) {
    if (first_run_guide(app, g->guide, key_event_of(key), k.close)) keep(app, std::move(*g));
  } else if (auto* v = dialog.as<modal::Viewer>()) {
    close_with_back(app, std::move(*v), k);
  } else if (auto* e = dialog.as<modal::Editor>()) {
    close_with_back(app, std::move(*e), k);
  } else {
    // Find, Menu and the full-screen views: closed by the close key until
    // their own key handlers serve them.
    if (!k.close) app.modal.emplace(std::move(dialog));
  }
}

}  // namespace quendral
