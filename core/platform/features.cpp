/*
 * Builds the rows of a feature list from catalog texts and ranks them against a typed query.
 * filter_features folds the query, splits it into words, and has build_hit assemble each table row
 * with its placeholders already replaced. It then folds the row's texts in the same way and gives
 * the row a score, where lower is better. Query and texts must go through the same
 * fold_for_matching, or equal words would no longer compare equal.
 */
#include "core/platform/features.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>

#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/i18n/tr.h"
#include "core/platform/news.h"
#include "core/text/action_label.h"

namespace quendral {
namespace {

// Writes one code point as one to four UTF-8 bytes, six payload bits in each byte after the first.
// For U+00E9 the two-byte branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, UChar32 c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The letters that neither decompose nor lower-case to plain Latin letters.
void append_folded(std::string& out, UChar32 c) {
  // Only lower-case forms are listed because append_lowered maps the character first: U+0141
  // becomes U+0142 there and "l" here.
  switch (c) {
    case 0x00DF: out += "ss"; return;  // ß
    case 0x00E6: out += "ae"; return;  // æ
    case 0x0153: out += "oe"; return;  // œ
    case 0x00F8: out += "o"; return;   // ø
    case 0x0111: out += "d"; return;   // đ
    case 0x0142: out += "l"; return;   // ł
    default: append_utf8(out, c);
  }
}

// Full lower-case mapping of one character (up to three characters).
void append_lowered(std::string& out, UChar32 c) {
  UChar src[2];
  int32_t len = 0;
  UBool error = false;
  // One code point takes up to two UTF-16 units, which is why src holds two.
  U16_APPEND(src, len, 2, c, error);
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(dst, 8, src, len, "", &status);
  // When the mapping fails the character is kept in its own case rather than lost.
  if (U_FAILURE(status) || error) {
    append_folded(out, c);
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 lc;
    // U16_NEXT moves i past the whole code point, so the loop header has no increment.
    U16_NEXT(dst, i, n, lc);
    append_folded(out, lc);
  }
}

bool is_blank(UChar32 c) { return u_isUWhiteSpace(c); }

// The query's words: split at white space, empty pieces dropped.
std::vector<std::string> split_words(std::string_view folded) {
  std::vector<std::string> words;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(folded.data(), static_cast<int32_t>(folded.size())));
  std::string current;
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    // Advancing by the code point's length keeps a surrogate pair from being read as two
    // characters.
    i += U16_LENGTH(c);
    if (is_blank(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // The string was just moved from, so it is cleared to a known empty state before the next
      // word.
      current.clear();
    } else {
      append_utf8(current, c);
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string trim_blank(std::string_view folded) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(folded.data(), static_cast<int32_t>(folded.size())));
  int32_t begin = 0;
  int32_t end = text.length();
  while (begin < end && is_blank(text.char32At(begin))) begin += U16_LENGTH(text.char32At(begin));
  while (end > begin) {
    // Steps back a whole code point, so the end never falls inside a surrogate pair.
    int32_t last = text.moveIndex32(end, -1);
    if (!is_blank(text.char32At(last))) break;
    end = last;
  }
  std::string out;
  text.tempSubStringBetween(begin, end).toUTF8String(out);
  return out;
}

// Words match anywhere in the text, in any order and also inside longer words: "arch" is found in
// "search". An empty word list matches everything.
bool holds_all(std::string_view haystack, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return haystack.find(w) != std::string_view::npos; });
}

// A catalog text, or empty when the catalog has none.
std::optional<std::string> catalog_text(const std::string& key) {
  std::string text = tr(key);
  // A result equal to the key is taken to mean that there is no text for it.
  if (text == key) return std::nullopt;
  return text;
}

// Every key of the action as labels joined with " / "; empty without keys.
std::string all_keys_text(const KeyTable& keys, Action action) {
  auto it = keys.find(action);
  if (it == keys.end() || it->second.empty()) return {};
  return keys_label(keys, action);
}

FeatureHit build_hit(const KeyTable& keys, const FeatureRow& row) {
  FeatureHit hit;
  hit.id = row.id;
  const std::string prefix = "feature." + std::string(row.id) + ".";
  // Placeholders are filled before any matching, so a query can also find a feature by the key
  // label shown in its text.
  hit.title = fill_placeholders(keys, catalog_text(prefix + "title").value_or(""));
  hit.what = fill_placeholders(keys, catalog_text(prefix + "what").value_or(""));
  for (int n = 1; n <= 4; ++n) {
    auto question = catalog_text(prefix + "q" + std::to_string(n));
    // Questions must be numbered without gaps: if q2 is missing, q3 and q4 are not looked at. A
    // missing answer only leaves its half of the pair empty.
    if (!question) break;
    auto answer = catalog_text(prefix + "a" + std::to_string(n)).value_or("");
    hit.questions.emplace_back(fill_placeholders(keys, *question), fill_placeholders(keys, answer));
  }
  for (Action action : row.actions) {
    if (is_desktop_only(action)) continue;
    hit.actions.emplace_back(action_label(action), all_keys_text(keys, action));
  }
  // For a page "panels/tabs" the area is "panels"; a page without a slash is used whole, as substr
  // then receives npos.
  std::string_view area = row.page.substr(0, row.page.find('/'));
  hit.area = tr("features.area." + std::string(area));
  hit.link = std::string(kDocumentationAddress) + "docs/" + std::string(row.page);
  return hit;
}

}  // namespace

std::string fold_for_matching(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < source.length();) {
    UChar32 c = source.char32At(i);
    i += U16_LENGTH(c);
    if (c < 0x80) {  // nothing to decompose: only A to Z change
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      continue;
    }
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status) && nfd != nullptr) {
      UErrorCode local = U_ZERO_ERROR;
      // Characters are decomposed one at a time. U+00F3 becomes "o" and U+0301; the mark is
      // skipped below and only "o" remains.
      decomposed = nfd->normalize(icu::UnicodeString(c), local);
      if (U_FAILURE(local)) decomposed = icu::UnicodeString(c);
    } else {
      decomposed = icu::UnicodeString(c);
    }
    for (int32_t j = 0; j < decomposed.length();) {
      UChar32 d = decomposed.char32At(j);
      j += U16_LENGTH(d);
      if ((U_GET_GC_MASK(d) & U_GC_M_MASK) != 0) continue;
      if (d >= 'A' && d <= 'Z') {
        out += static_cast<char>(d - 'A' + 'a');
      } else if (d > 0xBF) {
        // After A to Z, the next upper-case letters start at U+00C0, so anything up to 0xBF can be
        // written unchanged.
        append_lowered(out, d);
      } else {
        append_utf8(out, d);
      }
    }
  }
  return out;
}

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
    // Only the brace itself is copied and the scan resumes right behind it. In "{{name}" the first
    // brace thus stays, while the inner "{name}" still gets its turn.
    if (!action) {
      out += '{';
      pos = open + 1;
      continue;
    }
    if (auto key = display_key_of_action(keys, *action)) {
      out += key_label(*key);
    } else {
      out += action_label(*action);
    }
    pos = close + 1;
  }
  return out;
}

std::vector<FeatureHit> filter_features(const KeyTable& keys, std::string_view query) {
  const std::string folded_query = fold_for_matching(query);
  const std::vector<std::string> words = split_words(folded_query);
  // The title comparison uses the trimmed query, not the words, so blanks inside the query must
  // agree with the title's.
  const std::string trimmed_query = trim_blank(folded_query);

  std::vector<std::pair<int, FeatureHit>> scored;
  for (const FeatureRow& row : features_table()) {
    FeatureHit hit = build_hit(keys, row);
    // A blank query gives each row score 0, so the stable sort leaves the table order untouched.
    if (words.empty()) {
      scored.emplace_back(0, std::move(hit));
      continue;
    }
    const std::string title = fold_for_matching(hit.title);
    if (trimmed_query == title) {
      scored.emplace_back(0, std::move(hit));
      continue;
    }
    if (holds_all(title, words)) {
      scored.emplace_back(1, std::move(hit));
      continue;
    }
    // The space keeps a word from matching across the seam: title "open" and description "file" do
    // not hold "openfile".
    const std::string title_what = title + " " + fold_for_matching(hit.what);
    if (holds_all(title_what, words)) {
      scored.emplace_back(2, std::move(hit));
      continue;
    }
    std::vector<std::pair<std::string, std::string>> matching;
    for (auto& qa : hit.questions) {
      // Each question is tested together with title and description, so the query's words may be
      // spread over all of them.
      std::string all = title_what + " " + fold_for_matching(qa.first) + " " + fold_for_matching(qa.second);
      if (holds_all(all, words)) matching.push_back(std::move(qa));
    }
    if (matching.empty()) continue;
    // Only the pairs that matched are kept; the loop has already moved them out of the old list.
    hit.questions = std::move(matching);
    scored.emplace_back(3, std::move(hit));
  }
  // The sort has to be stable, since the score alone says nothing about the order within one
  // group.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FeatureHit> hits;
  hits.reserve(scored.size());
  for (auto& [score, hit] : scored) hits.push_back(std::move(hit));
  return hits;
}

}  // namespace quendral
