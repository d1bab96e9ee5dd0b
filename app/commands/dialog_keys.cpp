#include "app/commands/dialog_keys.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/commands/attributes_start.h"
#include "app/commands/clipboard.h"
#include "app/commands/delete_start.h"
#include "app/commands/first_run_guide.h"
#include "app/commands/menu_choice.h"
#include "app/commands/menu_keys.h"
#include "app/commands/text_prompt.h"
#include "app/commands/virus_findings_keys.h"
#include "app/shell/app.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "app/ui/feature_search.h"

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

// The key as the menu and the guide read it: a key that types a character
// comes as that character alone, the others with their modifiers.
term::KeyEvent key_event_of(const KeyChord& key, std::optional<char32_t> typed) {
  term::KeyEvent event;
  if (typed) {
    event.ch = *typed;
    return event;
  }
  event.mods = term::KeyMods{key.ctrl, key.alt, key.shift};
  switch (key.key.kind) {
    case K::Char: event.ch = key.key.code; break;
    case K::F: event.code = term::function_key(static_cast<int>(key.key.code)); break;
    case K::Enter: event.code = term::KeyCode::Enter; break;
    case K::Esc: event.code = term::KeyCode::Esc; break;
    case K::Tab: event.code = term::KeyCode::Tab; break;
    case K::Backspace: event.code = term::KeyCode::Backspace; break;
    case K::Delete: event.code = term::KeyCode::Delete; break;
    case K::Insert: event.code = term::KeyCode::Insert; break;
    case K::Home: event.code = term::KeyCode::Home; break;
    case K::End: event.code = term::KeyCode::End; break;
    case K::PageUp: event.code = term::KeyCode::PageUp; break;
    case K::PageDown: event.code = term::KeyCode::PageDown; break;
    case K::Up: event.code = term::KeyCode::Up; break;
    case K::Down: event.code = term::KeyCode::Down; break;
    case K::Left: event.code = term::KeyCode::Left; break;
    case K::Right: event.code = term::KeyCode::Right; break;
    case K::Menu: break;  // no terminal key of its own: a character without one
  }
  return event;
}

void keys_help_key(App& app, modal::KeysHelp help, const KeyFacts& k) {
  if (k.typed == U'g' || k.typed == U'G') {
    app.modal.emplace(modal::FirstRunGuide{});
    return;
  }
  switch (k.key.key.kind) {
    case K::Tab: open_features_overlay(app, "", nullptr); return;
    case K::PageUp: help.scroll = help.scroll >= 10 ? help.scroll - 10 : 0; break;
    case K::PageDown: help.scroll = static_cast<std::uint16_t>(help.scroll + 10); break;
    case K::Up: help.scroll = help.scroll >= 1 ? help.scroll - 1 : 0; break;
    case K::Down: help.scroll = static_cast<std::uint16_t>(help.scroll + 1); break;
    default: return;
  }
  keep(app, help);
}

void refilter(const App& app, FeaturesView& view) {
  view.shown = filter_features(app.config.keys, view.filter);
  view.selected = 0;
  view.message.reset();
}

void features_key(App& app, modal::Features overlay, const KeyFacts& k) {
  if (k.close || k.action == Action::Help) {
    if (overlay.back) app.modal.emplace(std::move(*overlay.back));
    return;
  }
  FeaturesView& view = overlay.view;
  std::size_t last = view.shown.empty() ? 0 : view.shown.size() - 1;
  switch (k.key.key.kind) {
    case K::Tab: app.modal.emplace(modal::KeysHelp{0}); return;
    case K::Enter:
      if (view.selected < view.shown.size()) view.message = open_url_and_copy(view.shown[view.selected].link);
      else view.message.reset();
      break;
    case K::Backspace:
      if (!view.filter.empty()) {
        pop_last_character(view.filter);
        refilter(app, view);
      }
      break;
    case K::PageUp: view.selected = view.selected >= 5 ? view.selected - 5 : 0; break;
    case K::PageDown: view.selected = std::min(view.selected + 5, last); break;
    case K::Up:
      if (view.selected > 0) --view.selected;
      break;
    case K::Down: view.selected = std::min(view.selected + 1, last); break;
    default:
      if (k.typed) {
        append_utf8(view.filter, *k.typed);
        refilter(app, view);
      }
      break;
  }
  keep(app, std::move(overlay));
}

void menu_key_of(App& app, modal::Menu menu, const KeyFacts& k) {
  MenuKeyOutcome outcome = menu_key(menu, key_event_of(k.key, k.typed), k.close);
  switch (outcome.kind) {
    case MenuKeyOutcome::Kind::Stay: keep(app, std::move(menu)); return;
    case MenuKeyOutcome::Kind::Close: return;
    case MenuKeyOutcome::Kind::Choose:
      if (outcome.chosen) run_menu_choice(app, std::move(*outcome.chosen));
      return;
  }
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

}  // namespace

void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back) {
  modal::Features overlay;
  overlay.view.filter = std::move(query);
  overlay.view.shown = filter_features(app.config.keys, overlay.view.filter);
  overlay.back = std::move(back);
  app.modal.emplace(std::move(overlay));
}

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

void dispatch_action(App& app, const KeyChord& key) {
  if (!app.modal) return;
  std::optional<Action> action = action_of(app, key);
  KeyFacts k{key, action, typed_character(key), key.key.kind == K::Esc || action == Action::Quit};

  Modal dialog = std::move(*app.modal);
  app.modal.reset();

  if (action == Action::Help && !dialog.is<modal::Find>() && !dialog.is<modal::KeysHelp>() &&
      !dialog.is<modal::Features>()) {
    std::string feature = dialog_feature_id(dialog);
    std::string query = feature.empty() ? std::string() : tr("feature." + feature + ".title");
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
  } else if (auto* m = dialog.as<modal::Menu>()) {
    menu_key_of(app, std::move(*m), k);
  } else if (auto* v = dialog.as<modal::VirusFindings>()) {
    if (virus_findings_key(app, v->results, key, k.typed, k.close)) keep(app, std::move(*v));
  } else if (auto* g = dialog.as<modal::FirstRunGuide>()) {
    if (first_run_guide(app, g->guide, key_event_of(key, k.typed), k.close)) keep(app, std::move(*g));
  } else if (dialog.is<modal::Message>() || dialog.is<modal::ConfigProblems>()) {
    // Any key closes them.
  } else if (auto* a = dialog.as<modal::Attrs>()) {
    if (a->dialog && !attrs_dialog_key(*a->dialog, key, action)) app.modal.emplace(std::move(dialog));
  } else if (auto* v = dialog.as<modal::Viewer>()) {
    close_with_back(app, std::move(*v), k);
  } else if (auto* e = dialog.as<modal::Editor>()) {
    close_with_back(app, std::move(*e), k);
  } else {
    // Find and the full-screen views: closed by the close key until
    // their own key handlers serve them.
    if (!k.close) app.modal.emplace(std::move(dialog));
  }
}

}  // namespace quendral
