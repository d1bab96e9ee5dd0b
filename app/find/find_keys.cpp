// The keys of the find dialog and the actions of its rows.

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/game_of_hit.h"
#include "app/commands/view_or_edit.h"
#include "app/find/ask_start.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/find/find_offer.h"
#include "app/find/find_rows.h"
#include "app/find/find_steps.h"
#include "app/find/gone_hit.h"
#include "app/help/features_overlay.h"
#include "app/replace/replace_start.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/notices/notices.h"
#include "core/places/place_registry.h"
#include "core/platform/state_file.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

// The files found by name and then by their words, without folders, places
// inside repositories or repeats, go to find and replace; so does the find
// text when the words inside files were looked for.
void hand_over_to_replace(App& app, const FindDialog& dialog) {
  std::vector<std::filesystem::path> files;
  std::set<std::filesystem::path> taken;
  for (const helper::Group* group : {&dialog.results.names, &dialog.results.in_files})
    for (const helper::Hit& hit : group->hits)
      if (!hit.is_dir && !is_virtual_place(hit.path) && taken.insert(hit.path).second) files.push_back(hit.path);
  std::string find_text = effective_find_kind(dialog) == QueryKind::InFiles ? find_rest(dialog) : std::string();
  start_replace_with(app, std::move(files), std::move(find_text));
}

bool answering(const FindDialog& dialog) {
  if (dialog.pane == FindPane::Answer) return true;
  const std::optional<QueryMode> mode = split_query_mode(dialog.query);
  return mode && mode->kind == QueryKind::Ask;
}

// After a change of what is searched: the list starts from its top and the
// worker hears of it.
void search_again(App& app, FindDialog& dialog) {
  dialog.cursor = 0;
  dialog.cursor_moved = false;
  dialog.first_row = 0;
  send_find_request(app, dialog);
}

// A key that changed the query shows what it finds: the syntax help gives
// way to the list.
void show_list_after_edit(FindDialog& dialog) {
  if (dialog.pane == FindPane::Syntax) dialog.pane = FindPane::List;
}

// Asks the rest of the query: with Ask able to answer, its job starts and
// the query empties for the next question; without, the answer pane says
// why.
void ask(App& app, FindDialog& dialog) {
  const std::string rest = find_rest(dialog);
  if (trim_white_space(rest).empty()) {
    dialog.kind = QueryKind::Ask;
    dialog.pane = FindPane::Answer;
    send_find_request(app, dialog);
    return;
  }
  dialog.cursor = 0;
  dialog.pane = FindPane::Answer;
  if (!ask_off_reason(app)) {
    std::optional<std::filesystem::path> scope;
    if (dialog.only_here) scope = app.panels().active_panel().path;
    start_ask(app, rest, scope);
    dialog.query.clear();
    dialog.answer_follows_end = true;
    return;
  }
  send_find_request(app, dialog);
}

// A page of the answer pane up or down, by its height as last drawn; the
// drawing keeps it within the conversation.
void scroll_answer(FindDialog& dialog, bool up) {
  const std::size_t page = std::max<std::size_t>(dialog.answer_page, 1);
  if (up) {
    dialog.answer_follows_end = false;
    dialog.answer_top = dialog.answer_top > page ? dialog.answer_top - page : 0;
  } else {
    dialog.answer_top += page;
  }
}

// The sources of the last answer, which Up and Down pick from.
const std::vector<std::filesystem::path>* last_sources(App& app) {
  const std::vector<AskExchange>& exchanges = app.session().ask.exchanges;
  return exchanges.empty() ? nullptr : &exchanges.back().sources;
}

QueryKind next_kind(QueryKind kind, bool backwards) {
  const int k = static_cast<int>(kind);
  return static_cast<QueryKind>(backwards ? (k + 4) % 5 : (k + 1) % 5);
}

QueryKind kind_shown_by_more(FindGroupId group) {
  switch (group) {
    case FindGroupId::Names: return QueryKind::Names;
    case FindGroupId::About: return QueryKind::About;
    default: return QueryKind::InFiles;
  }
}

void dismiss_find_notice(App& app, const std::string& id) {
  {
    std::lock_guard hold(state_change_lock());
    AppState state = read_app_state();
    dismiss_notice(state, id);
    (void)write_app_state(state);
  }
  std::vector<std::string>& dismissed = app.session().notices_dismissed;
  if (std::find(dismissed.begin(), dismissed.end(), id) == dismissed.end()) dismissed.push_back(id);
}

const FindRow* selected_row(const std::vector<FindRow>& rows, const FindDialog& dialog) {
  return dialog.cursor < rows.size() ? &rows[dialog.cursor] : nullptr;
}

// Enter on a row of the list. True when the dialog stays.
bool row_action(App& app, FindDialog& dialog, const FindRow& row) {
  switch (row.kind) {
    case FindRow::Kind::Group:
    case FindRow::Kind::Waiting: return true;
    case FindRow::Kind::Ask:
    case FindRow::Kind::Reason:
      if (!row.reason) {
        ask(app, dialog);
        return true;
      }
      if (!take_find_step(app, *row.reason)) return false;
      send_find_request(app, dialog);
      return true;
    case FindRow::Kind::Offer: take_find_offer(app, row.offer); return true;
    case FindRow::Kind::Hit:
      // A hit in a game record goes on to the board, at the game it is in.
      if (!go_to_find_result(app, row.hit.path)) return true;
      open_game_of_hit(app, row.hit.path, row.hit.snippet);
      return false;
    case FindRow::Kind::More:
      dialog.kind = kind_shown_by_more(row.group);
      search_again(app, dialog);
      return true;
  }
  return true;
}

// What F3 and F4 open: the selected source of the last answer, or the
// selected hit when it is a file outside a repository's history.
std::optional<std::filesystem::path> file_to_view(App& app, const FindDialog& dialog) {
  if (answering(dialog)) {
    const std::vector<std::filesystem::path>* sources = last_sources(app);
    if (!sources || dialog.cursor >= sources->size()) return std::nullopt;
    return (*sources)[dialog.cursor];
  }
  const std::vector<FindRow> rows = find_result_rows(app, dialog);
  const FindRow* row = selected_row(rows, dialog);
  if (!row || row->kind != FindRow::Kind::Hit || row->hit.is_dir || in_history_place(row->hit.path))
    return std::nullopt;
  return row->hit.path;
}

// View or edit the selected file; the dialog waits behind the viewer or
// the editor. True when it stays in front instead: nothing to open, or a
// file that is no longer there, which no viewer or editor (the user's own
// ones neither, which would start an empty file there) is opened on.
bool view_or_edit(App& app, const FindDialog& dialog, Action action) {
  const std::optional<std::filesystem::path> path = file_to_view(app, dialog);
  if (!path) return true;
  if (std::optional<std::string> gone = gone_hit_text(*path)) {
    app.input().status_line = std::move(*gone);
    return true;
  }
  // A member of an archive is viewed from a copy, as in the panel.
  if (!view_or_edit_archive_member(app, action, *path)) edit_file_command(app, action, *path);
  std::optional<Modal>& slot = app.screens().modal;
  if (!slot) return true;
  auto back = std::make_unique<Modal>(modal::Find{dialog});
  return !(*slot)->take_back(back);
}

}  // namespace

void open_find_dialog(App& app, QueryKind kind) {
  FindDialog dialog;
  dialog.kind = kind;
  if (kind == QueryKind::Ask) dialog.pane = FindPane::Answer;
  app.screens().modal.emplace(modal::Find{std::move(dialog)});
}

}  // namespace quendral

namespace quendral::modal {

KeyAnswer Find::close(App& app) {
  if (dialog.pane == FindPane::List) {
    forget_ask_conversation(app);
    return KeyAnswer::Leave;
  }
  dialog.pane = FindPane::List;
  if (dialog.kind == QueryKind::Ask) dialog.kind = QueryKind::All;
  search_again(app, dialog);
  return KeyAnswer::Stay;
}

KeyAnswer Find::key(App& app, const KeyChord& key) {
  FindDialog& d = dialog;
  const std::optional<Action> action = action_of_key(app, key);
  const bool plain = !key.ctrl && !key.alt;

  if (key.key == ChordKey::f(1) || action == Action::Help) {
    if (d.pane != FindPane::Syntax) {
      d.pane = FindPane::Syntax;
      return KeyAnswer::Stay;
    }
    open_features_overlay(app, tr("feature.find_file.title"), std::make_unique<Modal>(Find{d}));
    return KeyAnswer::Leave;
  }
  if (action == Action::Search) {
    d.only_here = !d.only_here;
    search_again(app, d);
    return KeyAnswer::Stay;
  }
  if (action == Action::SearchText) {
    d.kind = d.kind == QueryKind::InFiles ? QueryKind::All : QueryKind::InFiles;
    d.pane = FindPane::List;
    search_again(app, d);
    return KeyAnswer::Stay;
  }
  if (action == Action::Ask || (key.key.kind == K::Enter && (key.alt || key.ctrl))) {
    ask(app, d);
    return KeyAnswer::Stay;
  }
  if (action == Action::Replace && !answering(d)) {
    hand_over_to_replace(app, d);
    return KeyAnswer::Leave;
  }
  if (key.key.kind == K::Enter) {
    if (answering(d)) {
      if (!trim_white_space(find_rest(d)).empty()) {
        ask(app, d);
        return KeyAnswer::Stay;
      }
      const std::vector<std::filesystem::path>* sources = last_sources(app);
      if (!sources || d.cursor >= sources->size()) return KeyAnswer::Stay;
      return go_to_find_result(app, std::filesystem::path((*sources)[d.cursor])) ? KeyAnswer::Leave
                                                                                  : KeyAnswer::Stay;
    }
    const std::vector<FindRow> rows = find_result_rows(app, d);
    const FindRow* row = selected_row(rows, d);
    if (!row) return KeyAnswer::Stay;
    return row_action(app, d, *row) ? KeyAnswer::Stay : KeyAnswer::Leave;
  }
  if (key.key.kind == K::Tab && !key.ctrl && !key.alt) {
    d.kind = next_kind(d.kind, key.shift);
    if (std::optional<QueryMode> mode = split_query_mode(d.query)) d.query = mode->rest;
    d.pane = d.kind == QueryKind::Ask ? FindPane::Answer : FindPane::List;
    search_again(app, d);
    return KeyAnswer::Stay;
  }
  if (key.key.kind == K::Delete && plain) {
    const std::vector<FindRow> rows = find_result_rows(app, d);
    if (const FindRow* row = selected_row(rows, d))
      if (std::optional<std::string> id = row_notice_id(*row)) dismiss_find_notice(app, *id);
    return KeyAnswer::Stay;
  }
  if (action == Action::View || action == Action::Edit || action == Action::EditHere)
    return view_or_edit(app, d, *action) ? KeyAnswer::Stay : KeyAnswer::Leave;
  if (key.key == ChordKey::ch(U'u') && key.ctrl && !key.alt) {
    const bool had_query = !d.query.empty();
    d.query.clear();
    if (had_query) show_list_after_edit(d);
    if (had_query && !answering(d)) search_again(app, d);
    return KeyAnswer::Stay;
  }
  if (std::optional<char32_t> c = typed_character(key)) {
    append_utf8(d.query, *c);
    show_list_after_edit(d);
    if (d.pane != FindPane::Answer) search_again(app, d);
    return KeyAnswer::Stay;
  }
  if (key.key.kind == K::Backspace) {
    const std::size_t before = d.query.size();
    pop_last_character(d.query);
    if (d.query.size() != before) show_list_after_edit(d);
    if (d.query.size() != before && !answering(d)) search_again(app, d);
    return KeyAnswer::Stay;
  }
  const bool up = key.key.kind == K::Up, down = key.key.kind == K::Down;
  if (up || down) {
    if (answering(d)) {
      const std::vector<std::filesystem::path>* sources = last_sources(app);
      const std::size_t n = sources ? sources->size() : 0;
      if (n == 0) d.cursor = 0;
      else if (up) d.cursor = d.cursor == 0 ? 0 : std::min(d.cursor, n) - 1;
      else d.cursor = std::min(d.cursor + 1, n - 1);
    } else {
      d.cursor = step_over_rows(find_result_rows(app, d), d.cursor, up ? -1 : 1);
      d.cursor_moved = true;
    }
    return KeyAnswer::Stay;
  }
  if (key.key.kind == K::PageUp || key.key.kind == K::PageDown) {
    d.cursor = step_over_rows(find_result_rows(app, d), d.cursor, key.key.kind == K::PageUp ? -10 : 10);
    d.cursor_moved = true;
    if (answering(d)) scroll_answer(d, key.key.kind == K::PageUp);
    return KeyAnswer::Stay;
  }
  return KeyAnswer::Stay;
}

}  // namespace quendral::modal
