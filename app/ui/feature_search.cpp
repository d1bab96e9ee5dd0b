/*
 * Turns the features table into search results for a typed query. filter_features walks the rows
 * on offer, has build_hit make each one's display texts, gives the row a score from 0 to 3 by
 * where the query words were found, and sorts by that score. Matching runs on the finished texts,
 * after fill_placeholders has put keys or labels in place of action names, so a user can search
 * for what is shown. Both query and texts go through fold_for_matching, and they must keep doing
 * so to stay comparable.
 */
#include "app/ui/feature_search.h"

#include <algorithm>
#include <optional>

#include "app/shell/action_label.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/tr.h"
#include "core/notices/news.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The query's words: split at white space, empty pieces dropped.
std::vector<std::string> split_words(std::string_view folded) {
  std::vector<std::string> words;
  std::string current;
  for (char32_t c : to_code_points(folded)) {
    if (is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified content, so it is cleared before the next word is
      // collected.
      current.clear();
    } else {
      append_utf8(current, c);
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Words match as plain substrings in any order, so "cop" is found in "copy file". An empty word
// list gives true, which is why filter_features deals with a blank query before calling this.
bool holds_all(std::string_view haystack, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return haystack.find(w) != std::string_view::npos; });
}

// A catalog text, or empty when the catalog has none.
std::optional<std::string> catalog_text(const std::string& key) {
  // tr handing back the key itself is taken as the sign that there is no such text.
  std::string text = tr(key);
  if (text == key) return std::nullopt;
  return text;
}

// Every key of the action as labels joined with " / "; empty without keys.
std::string all_keys_text(const KeyTable& keys, Action action) {
  auto it = keys.find(action);
  if (it == keys.end() || it->second.empty()) return {};
  return keys_label(keys, action);
}

// Whether the text names, as "{name}", an action this build or machine
// cannot carry out (the desktop edition's actions are named as they are).
bool names_missing_action(std::string_view text, const ActionAvailability& actions) {
  // The search resumes one character after each opening brace, so a stray brace before a real
  // "{name}" does not hide it. Without a closing brace nothing later can be complete either, hence
  // the early false.
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return false;
    const std::optional<Action> action = action_from_name(text.substr(open + 1, close - open - 1));
    if (action && !is_desktop_only(*action) && !actions.available(*action)) return true;
  }
  return false;
}

FeatureHit build_hit(const KeyTable& keys, const ActionAvailability& actions, const FeatureRow& row) {
  FeatureHit hit;
  hit.id = row.id;
  const std::string prefix = "feature." + std::string(row.id) + ".";
  hit.title = fill_placeholders(keys, catalog_text(prefix + "title").value_or(""));
  hit.what = fill_placeholders(keys, catalog_text(prefix + "what").value_or(""));
  // Numbering must have no gaps: with q1 and q3 but no q2, only q1 is read. A question dropped for
  // a missing action does not end the loop, though. That test needs the raw texts, since filling
  // replaces the names it looks for.
  for (int n = 1; n <= 4; ++n) {
    auto question = catalog_text(prefix + "q" + std::to_string(n));
    if (!question) break;
    auto answer = catalog_text(prefix + "a" + std::to_string(n)).value_or("");
    if (names_missing_action(*question, actions) || names_missing_action(answer, actions)) continue;
    hit.questions.emplace_back(fill_placeholders(keys, *question), fill_placeholders(keys, answer));
  }
  for (Action action : row.actions) {
    if (is_desktop_only(action) || !actions.available(action)) continue;
    hit.actions.emplace_back(action_label(action), all_keys_text(keys, action));
  }
  // The area is the page's part before the first slash; without a slash, find gives npos and
  // substr keeps the whole page.
  std::string_view area = row.page.substr(0, row.page.find('/'));
  hit.area = tr("features.area." + std::string(area));
  hit.link = std::string(kDocumentationAddress) + "docs/" + std::string(row.page);
  return hit;
}

}  // namespace

std::string fill_placeholders(const KeyTable& keys, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    std::size_t close = text.find('}', open + 1);
    std::optional<Action> action;
    if (close != std::string_view::npos) action = action_from_name(text.substr(open + 1, close - open - 1));
    if (!action) {
      // Only the brace itself is copied and the scan goes on right behind it. In "{x {name}}" the
      // first try reads "x {name", which fails, and the inner "{name}" still gets its turn.
      out += '{';
      pos = open + 1;
      continue;
    }
    if (auto key = display_key_of_action(keys, *action)) {
      out += *key;
    } else {
      out += action_label(*action);
    }
    pos = close + 1;
  }
  return out;
}

std::vector<FeatureHit> filter_features(const KeyTable& keys, const ActionAvailability& actions,
                                        std::string_view query) {
  const std::string folded_query = fold_for_matching(query);
  const std::vector<std::string> words = split_words(folded_query);
  const std::string trimmed_query(trim_white_space(folded_query));

  std::vector<std::pair<int, FeatureHit>> scored;
  for (const FeatureRow& row : features_table()) {
    if (!feature_offered(row, actions)) continue;
    FeatureHit hit = build_hit(keys, actions, row);
    if (words.empty()) {
      scored.emplace_back(0, std::move(hit));
      continue;
    }
    const std::string title = fold_for_matching(hit.title);
    // Equality is stricter than the word test below: the query "file copy" fails here for the
    // title "copy file" but scores 1 there.
    if (trimmed_query == title) {
      scored.emplace_back(0, std::move(hit));
      continue;
    }
    if (holds_all(title, words)) {
      scored.emplace_back(1, std::move(hit));
      continue;
    }
    const std::string title_what = title + " " + fold_for_matching(hit.what);
    if (holds_all(title_what, words)) {
      scored.emplace_back(2, std::move(hit));
      continue;
    }
    // Some word is missing from title and description by now, so a question counts only if its own
    // texts supply the rest. Pairs are moved out of the hit, which is harmless because the hit is
    // then either dropped or given this list instead.
    std::vector<std::pair<std::string, std::string>> matching;
    for (auto& qa : hit.questions) {
      std::string all = title_what + " " + fold_for_matching(qa.first) + " " + fold_for_matching(qa.second);
      if (holds_all(all, words)) matching.push_back(std::move(qa));
    }
    if (matching.empty()) continue;
    hit.questions = std::move(matching);
    scored.emplace_back(3, std::move(hit));
  }
  // Only scores are compared, so the sort must be stable to keep table order among equals.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FeatureHit> hits;
  hits.reserve(scored.size());
  for (auto& [score, hit] : scored) hits.push_back(std::move(hit));
  return hits;
}

}  // namespace quendral
