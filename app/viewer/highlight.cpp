/*
 * Turns the highlighter's scoped spans into lines of text pieces with theme roles.
 * highlight_window picks a starting parse state, reads the lines above the window and the window
 * itself, and runs highlight_line over them; that asks role_of_scope about each span it accepts.
 * The parse state depends on the lines parsed before, so lines must go through in order.
 * Highlighting carries what calls share: the scope cache and the saved states, which
 * forget_from_line cuts back.
 */
#include "app/viewer/highlight.h"

#include <algorithm>

namespace quendral {
namespace {

struct ScopeRole {
  std::string_view prefix;
  std::optional<std::string_view> role;  // none: uncoloured
};

// In table order; a later prefix of the same length replaces an earlier one.
const ScopeRole kScopeRoles[] = {
    {"comment", "hidden"},
    {"string", "git_added"},
    {"constant.character", "git_added"},
    {"entity.other.attribute-name", "git_added"},
    {"constant.numeric", "search_hit"},
    {"constant.language", "search_hit"},
    {"constant", "search_hit"},
    {"entity.name.function", "directory"},
    {"entity.name.section", "directory"},
    {"entity.name.tag", "directory"},
    {"support.function", "directory"},
    {"entity.name.type", "git_modified"},
    {"entity.name.class", "git_modified"},
    {"support.type", "git_modified"},
    {"support.class", "git_modified"},
    {"entity.other.inherited-class", "git_modified"},
    {"storage.type.primitive", "git_modified"},
    {"storage.type.numeric", "git_modified"},
    {"keyword.operator.word", "symlink"},
    {"keyword", "symlink"},
    {"storage.modifier", "symlink"},
    {"storage", "symlink"},
    {"support", "symlink"},
    {"variable.language", "symlink"},
    {"meta.preprocessor", "git_renamed"},
    {"keyword.control.import", "git_renamed"},
    {"meta.annotation", "git_renamed"},
    {"markup.inserted", "git_added"},
    {"markup.deleted", "git_deleted"},
    {"keyword.operator", std::nullopt},
    {"punctuation", std::nullopt},
};

// Matches whole dotted parts only: "string" takes "string.quoted" but not "strings".
bool prefix_matches(std::string_view scope, std::string_view prefix) {
  return scope.starts_with(prefix) && (scope.size() == prefix.size() || scope[prefix.size()] == '.');
}

}  // namespace

std::optional<std::string_view> role_of_scope(std::string_view scope, StyleCache& cache) {
  if (auto it = cache.find(std::string(scope)); it != cache.end()) return it->second;
  const ScopeRole* best = nullptr;
  // The whole table is scanned, as a longer prefix may come later: keyword.operator.arithmetic
  // matches keyword (7 characters), then keyword.operator (16), whose empty role wins.
  for (const ScopeRole& row : kScopeRoles)
    if (prefix_matches(scope, row.prefix) && (!best || row.prefix.size() >= best->prefix.size())) best = &row;
  std::optional<std::string_view> role = best ? best->role : std::nullopt;
  cache.emplace(std::string(scope), role);
  return role;
}

StyledLine highlight_line(HighlightCheckpoint& state, std::string_view line, StyleCache& cache) {
  StyledLine out;
  if (line.size() > kLongestParsedLine || !state.valid()) {
    out.push_back({std::nullopt, std::string(line)});
    return out;
  }
  // Bytes of the line already put out. With one span at 4 of length 3 in a 10-byte line, the
  // pieces end at 4, 7 and 10, the first and last without a role.
  std::size_t done = 0;
  auto add = [&](std::size_t end, std::optional<std::string_view> role) {
    if (end <= done) return;
    if (!out.empty() && out.back().role == role)
      out.back().text.append(line.substr(done, end - done));
    else
      out.push_back({role, std::string(line.substr(done, end - done))});
    done = end;
  };
  state.highlight(line, [&](std::size_t start, std::size_t length, const char* scope) {
    // Spans that start inside text already put out or reach past the line are dropped, so the
    // pieces joined still give the line unchanged.
    if (start < done || start + length > line.size()) return;
    add(start, std::nullopt);
    add(start + length, role_of_scope(scope, cache));
  });
  add(line.size(), std::nullopt);
  if (out.empty()) out.push_back({std::nullopt, std::string()});
  return out;
}

Highlighting::Highlighting(std::optional<Syntax> chosen) : syntax(std::move(chosen)) {
  if (syntax) checkpoints.emplace_back(*syntax);
}

void Highlighting::forget_from_line(std::size_t line) {
  const std::size_t keep = line / kCheckpointEvery + 1;
  if (checkpoints.size() > keep) checkpoints.resize(keep);
}

std::vector<StyledLine> highlight_window(Highlighting& highlighting, std::size_t top, std::size_t rows,
                                         const LineReader& read) {
  std::vector<StyledLine> shown;
  if (!highlighting.syntax || highlighting.checkpoints.empty()) {
    for (std::string& text : read(top, top + rows, 1'048'576)) shown.push_back({{std::nullopt, std::move(text)}});
    return shown;
  }
  std::vector<HighlightCheckpoint>& saved = highlighting.checkpoints;
  const std::size_t k = std::min(top / kCheckpointEvery, saved.size() - 1);
  const bool resume = top - kCheckpointEvery * k <= kLongestParsedLine;
  const std::size_t start = resume ? kCheckpointEvery * k : (top > kCheckpointEvery ? top - kCheckpointEvery : 0);
  HighlightCheckpoint state = resume ? saved[k] : saved.front();
  // The one byte over the limit lets highlight_line still see that a line is too long.
  std::vector<std::string> lead_in = read(start, top, kLongestParsedLine + 1);
  std::vector<std::string> lines = read(top, top + rows, 1'048'576);
  for (std::size_t n = start; n < top + lines.size(); ++n) {
    if (resume && n % kCheckpointEvery == 0 && n / kCheckpointEvery == saved.size()) saved.push_back(state);
    static const std::string kMissing;
    const std::string& text = n >= top ? lines[n - top] : n - start < lead_in.size() ? lead_in[n - start] : kMissing;
    StyledLine styled = highlight_line(state, text, highlighting.style_cache);
    if (n >= top) shown.push_back(std::move(styled));
  }
  return shown;
}

}  // namespace quendral
