/*
 * Lists git's configuration as sections of entries and answers the keys pressed in that list.
 * build_git_config_view runs git and hands its output to parse_git_config_list, which marks
 * included and overridden entries, masks secrets, sorts, and lays out `rows`: a row is either a
 * section heading or an index into `entries`. open_git_config_entry then changes the view or
 * returns an outcome for the caller to carry out. `selected` is a row number while `shown` holds
 * entry indexes, so neither list may be reordered once the view is built.
 */
#include "core/history/git_config_view.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/history/git_config_secrets.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// How many entries Page Up and Page Down move.
constexpr long kConfigPage = 15;

std::string last_component(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The file an origin names, relative ones found from `folder` upwards.
std::optional<fs::path> origin_file_of(std::string_view origin, const fs::path& folder) {
  if (!origin.starts_with("file:")) return std::nullopt;
  const fs::path file(std::string(origin.substr(5)));
  if (file.is_absolute()) return file;
  std::error_code ec;
  // git can name a repository's own file relative to the top of the work tree. Started in /r/src,
  // ".git/config" is tried as /r/src/.git/config and then found as /r/.git/config.
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at / file, ec)) return at / file;
    if (at == at.parent_path()) break;
  }
  return folder / file;
}

// Walks the entries in git's order and marks those of included files.
class IncludeStack {
 public:
  // The stack holds the origin being read on top of those that included it. With A including b.cfg
  // it goes [A], [A, b.cfg] and back to [A] when A's entries resume; a depth of two or more means
  // included. The test looks at the entry before, so this needs each entry once, in git's order,
  // with scope, key and value already filled in.
  bool included(const GitConfigEntry& entry, const std::string& raw_origin) {
    if (stack_.empty() || stack_.back() != raw_origin) {
      auto in = std::find(stack_.begin(), stack_.end(), raw_origin);
      // Just the last path components are compared, because an include path may be written
      // relative or with "~".
      if (previous_ && previous_->scope == entry.scope && is_include_key(previous_->key) &&
          last_component(previous_->value.value_or("")) == last_component(raw_origin))
        stack_.push_back(raw_origin);
      else if (in != stack_.end())
        stack_.erase(in + 1, stack_.end());
      else
        stack_ = {raw_origin};
    }
    previous_ = entry;
    return stack_.size() >= 2;
  }

 private:
  static bool is_include_key(const std::string& key) {
    return key == "include.path" || (key.starts_with("includeif.") && key.ends_with(".path"));
  }
  std::vector<std::string> stack_;
  std::optional<GitConfigEntry> previous_;
};

void split_shown_key(std::string_view shown, GitConfigEntry& entry) {
  const std::size_t first = shown.find('.');
  if (first == std::string_view::npos) {
    entry.section = std::string(shown);
    return;
  }
  entry.section = std::string(shown.substr(0, first));
  std::string_view rest = shown.substr(first + 1);
  if (std::size_t last = rest.rfind('.'); last != std::string_view::npos) {
    entry.section += " \"" + std::string(rest.substr(0, last)) + "\"";
    entry.name = std::string(rest.substr(last + 1));
  } else {
    entry.name = std::string(rest);
  }
}

}  // namespace

GitConfigViewState parse_git_config_list(std::string_view output, const fs::path& folder) {
  const std::string text = to_valid_utf8(output);
  std::vector<std::string_view> items;
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t nul = rest.find('\0');
    items.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  GitConfigViewState view;
  IncludeStack includes;
  // Scope, origin and key with value come in threes; an incomplete last group is dropped.
  for (std::size_t i = 0; i + 3 <= items.size(); i += 3) {
    GitConfigEntry e;
    e.scope = std::string(items[i]);
    const std::string raw_origin(items[i + 1]);
    const std::string_view kv = items[i + 2];
    // The first newline ends the key. Without one the entry has no value at all, which is kept
    // apart from an empty value.
    const std::size_t nl = kv.find('\n');
    e.key = std::string(kv.substr(0, nl));
    if (nl != std::string_view::npos) e.value = std::string(kv.substr(nl + 1));
    e.included = includes.included(e, raw_origin);
    e.origin_file = origin_file_of(raw_origin, folder);
    std::string_view origin = raw_origin;
    while (origin.ends_with(':')) origin.remove_suffix(1);
    e.from_command_line = origin == "command line";
    e.origin = e.from_command_line ? std::string() : std::string(origin);
    const std::string shown_key = scan_config_value_url(e.key).value_or(e.key);
    if (e.value) e.hidden = hidden_config_value(e.key, *e.value);
    e.line = e.value ? shown_key + "=" + e.hidden.value_or(*e.value) : shown_key;
    split_shown_key(shown_key, e);
    view.entries.push_back(std::move(e));
  }
  std::set<std::string> seen;
  // In git the last setting of a key wins, so the walk runs backwards and the first sighting
  // counts. It has to come before the sort, which gives up git's order.
  for (auto it = view.entries.rbegin(); it != view.entries.rend(); ++it) it->counts = seen.insert(it->key).second;

  std::vector<std::size_t> order(view.entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const GitConfigEntry& x = view.entries[a];
    const GitConfigEntry& y = view.entries[b];
    // a and b are swapped in the last place, so entries of equal section and name come out latest
    // first: of entries 2 and 7, 7 leads.
    return std::tie(x.section, x.name, b) < std::tie(y.section, y.name, a);
  });
  std::vector<GitConfigEntry> sorted;
  for (std::size_t i : order) sorted.push_back(std::move(view.entries[i]));
  view.entries = std::move(sorted);
  for (std::size_t i = 0; i < view.entries.size(); ++i) {
    if (i == 0 || view.entries[i].section != view.entries[i - 1].section) view.rows.emplace_back(view.entries[i].section);
    view.rows.emplace_back(i);
  }
  for (std::size_t r = 0; r < view.rows.size(); ++r)
    if (std::holds_alternative<std::size_t>(view.rows[r])) {
      view.selected = r;
      break;
    }
  return view;
}

Result<GitConfigViewState> build_git_config_view(const fs::path& start) {
  fs::path folder = start;
  std::error_code ec;
  // `start` may be a file or a folder that is gone; git's -C needs an existing folder, so the
  // nearest one upwards is taken.
  for (fs::path at = start; !at.empty(); at = at.parent_path()) {
    if (fs::is_directory(at, ec)) {
      folder = at;
      break;
    }
    if (at == at.parent_path()) break;
  }
  ProcessCommand command = host_command("git");
  for (const char* a : {"-C", folder.c_str(), "config", "--list", "--show-origin", "--show-scope", "-z"}) command.arg(a);
  command.set_env("GIT_OPTIONAL_LOCKS", "0");
  Result<CapturedOutput> run = vcs::run_to_end(command);
  if (!run) return std::move(run).error();
  if (!run->success()) {
    const std::string said(trim_white_space(to_valid_utf8(run->err)));
    if (said.empty()) return Error::message("gitconfig.failed");
    return Error::message("runner.program_said", {{"text", said}});
  }
  GitConfigViewState view = parse_git_config_list(run->out, folder);
  // The name is an extra: when git gives no top folder, `repo` is left alone and the list is
  // returned all the same.
  if (std::optional<std::string> top = vcs::run_git_stdout(vcs::git_command(folder), {"rev-parse", "--show-toplevel"})) {
    const std::string name = last_component(trim_white_space(to_valid_utf8(*top)));
    if (!name.empty() && name != "." && name != "..") view.repo = name;
  }
  return view;
}

std::string git_config_copy_text(const GitConfigEntry& entry, bool shown) {
  if (!shown) return entry.line;
  return entry.value ? entry.key + "=" + *entry.value : entry.key;
}

void move_git_config_cursor(GitConfigViewState& view, long step) {
  std::vector<std::size_t> entry_rows;
  for (std::size_t r = 0; r < view.rows.size(); ++r)
    if (std::holds_alternative<std::size_t>(view.rows[r])) entry_rows.push_back(r);
  auto at = std::find(entry_rows.begin(), entry_rows.end(), view.selected);
  // This also covers an empty list, where `last` would be -1 and clamp would have no valid range.
  if (at == entry_rows.end()) return;
  const long last = static_cast<long>(entry_rows.size()) - 1;
  // Steps count entries, not rows, so headings are passed over: with entries on rows 1, 2 and 4,
  // one step down from 2 lands on 4. Too large a step stops at the end, which Home and End rely
  // on.
  const long to = std::clamp(static_cast<long>(at - entry_rows.begin()) + step, 0L, last);
  view.selected = entry_rows[static_cast<std::size_t>(to)];
}

GitConfigOutcome open_git_config_entry(GitConfigViewState& view, const KeyChord& key, std::optional<Action> action) {
  using K = ChordKey::Kind;
  using O = GitConfigOutcome::Kind;
  if (key.key.kind == K::Esc || action == Action::Quit) return {O::Close, {}, {}};
  // Movement keys return before the actions below are looked at, so an action bound to one of
  // them, other than Quit, does nothing here.
  switch (key.key.kind) {
    case K::Home: move_git_config_cursor(view, -static_cast<long>(view.rows.size())); return {};
    case K::End: move_git_config_cursor(view, static_cast<long>(view.rows.size())); return {};
    case K::PageUp: move_git_config_cursor(view, -kConfigPage); return {};
    case K::PageDown: move_git_config_cursor(view, kConfigPage); return {};
    case K::Up: move_git_config_cursor(view, -1); return {};
    case K::Down: move_git_config_cursor(view, 1); return {};
    default: break;
  }
  const std::size_t* index =
      view.selected < view.rows.size() ? std::get_if<std::size_t>(&view.rows[view.selected]) : nullptr;
  const GitConfigEntry* entry = index ? &view.entries[*index] : nullptr;
  if (key.key.kind == K::Enter) {
    // erase returns 0 when the entry was not revealed, and then it is added, so Enter toggles. An
    // entry with nothing hidden is left alone.
    if (entry && entry->hidden && !view.shown.erase(*index)) view.shown.insert(*index);
    return {};
  }
  if (action == Action::Copy || action == Action::ClipCopy) {
    if (!entry) return {};
    return {O::Copy, {}, git_config_copy_text(*entry, view.shown.contains(*index))};
  }
  if (action == Action::Edit) {
    if (!entry) return {};
    if (entry->origin_file) return {O::EditFile, *entry->origin_file, {}};
    return {O::Message, {}, entry->origin};
  }
  if (action == Action::GitTool) return {O::GitTool, {}, {}};
  return {};
}

}  // namespace quendral::history
