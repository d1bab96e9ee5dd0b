/*
 * Pulls the text of a word-processing package into one sink. The directory is sifted for parts
 * whose names a format knows, these are sorted into reading order, and the style parts are walked
 * beforehand so that hidden styles are known when body text arrives. One XML budget and one
 * WordStyles pass through the walks in turn. Text goes straight to a sink with a consumer, and
 * otherwise through a scratch sink that is copied over once its part has proved readable.
 */
#include "core/extract/word_document.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/base/utf8.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/embedded_object_text.h"
#include "core/extract/word_part_walker.h"
#include "core/extract/zip_package.h"

namespace quendral {
namespace {

constexpr std::uint64_t kManifestLimit = 1048576;
constexpr std::chrono::seconds kWordTimeBudget{20};

// `kind` is the position in the format's part list, so the body parts of both formats carry 0 and
// sort first.
struct WordPart {
  unsigned kind = 0;
  const WordFormat* format = nullptr;  // none: an embedded object
  std::string name;
  std::size_t index = 0;  // in the package's directory
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Matches the name without ".xml" and trailing digits: "word/header12.xml" becomes "word/header",
// kind 1. An embedded "Object 1/content.xml" keeps its folder, equals no stem and falls through to
// kind 2.
std::optional<WordPart> word_part_of(std::string_view name, std::size_t index) {
  if (!name.ends_with(".xml")) return std::nullopt;
  std::string_view stem = name.substr(0, name.size() - 4);
  while (!stem.empty() && is_ascii_digit(stem.back())) stem.remove_suffix(1);
  for (const WordFormat* format : {&open_document_format(), &office_open_xml_format()})
    for (std::size_t kind = 0; kind < format->parts.size(); ++kind)
      if (format->parts[kind] == stem) return WordPart{static_cast<unsigned>(kind), format, to_valid_utf8(name), index};
  if (name.ends_with("/content.xml")) return WordPart{2, nullptr, to_valid_utf8(name), index};
  return std::nullopt;
}

// The next (text, number) pair of a name; the number is none when the text
// runs to the end.
struct NamePair {
  std::string_view text;
  std::optional<std::uint64_t> number;
};

NamePair next_pair(std::string_view& rest) {
  std::size_t at = 0;
  while (at < rest.size() && !is_ascii_digit(rest[at])) ++at;
  NamePair pair{rest.substr(0, at), std::nullopt};
  if (at < rest.size()) {
    std::uint64_t value = 0;
    while (at < rest.size() && is_ascii_digit(rest[at])) {
      const std::uint64_t digit = static_cast<std::uint64_t>(rest[at] - '0');
      // Numbers too large for 64 bits stick at UINT64_MAX instead of wrapping round to a small
      // value and sorting early.
      value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
      ++at;
    }
    pair.number = value;
  }
  rest.remove_prefix(at);
  return pair;
}

bool read_entry_text(ZipPackage& package, std::size_t index, std::uint64_t most, std::string& out) {
  auto member = package.open_member(index, most);
  if (!member) return false;
  LimitedReader reader(**member, most);
  for (;;) {
    auto piece = reader.fill();
    if (!piece || piece->empty()) break;
    out.append(*piece);
    reader.consume(piece->size());
  }
  return !reader.failed;
}

bool is_encrypted_open_document(ZipPackage& package) {
  const auto manifest = package.find("META-INF/manifest.xml");
  if (!manifest) return false;
  std::string text;
  if (!read_entry_text(package, *manifest, kManifestLimit, text)) return false;
  return text.find("encryption-data") != std::string::npos;
}

// A sink whose text is kept apart, with the caller's deadline.
TextSink scratch_sink(const TextSink& sink) {
  // The consumer is left out, so the text collects in the scratch sink and can still be dropped or
  // filtered.
  TextSink scratch;
  scratch.deadline = sink.deadline;
  scratch.consumer_time = sink.consumer_time;
  return scratch;
}

// Each distinct line once, in the order of first appearance.
std::string distinct_lines(std::string_view text) {
  // The set holds views into the caller's text, which must outlive the loop; remove_prefix moves
  // only the view.
  std::unordered_set<std::string_view> seen;
  std::string out;
  // An empty `out` cannot stand for this flag: when the first line is blank, `out` is still empty
  // but the next line needs its newline.
  bool first = true;
  for (;;) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (seen.insert(line).second) {
      if (!first) out.push_back('\n');
      out.append(line);
      first = false;
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

// Compares pair by pair: "header2.xml" and "header10.xml" share the text "header", then 2 < 10
// decides. A missing number sorts before a present one, and "a01" and "a1" count as equal.
bool natural_name_less(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const NamePair x = next_pair(a);
    const NamePair y = next_pair(b);
    if (x.text != y.text) return x.text < y.text;
    if (x.number != y.number) return x.number < y.number;
  }
  return a.empty() && !b.empty();
}

namespace {

// Walks one member within the budget; whether the member was read whole
// and sound (then the budget is charged).
bool walk_member(ZipPackage& package, std::size_t index, const WordFormat* format, TextSink& into,
                 WordStyles& styles, std::uint64_t& budget) {
  // One byte beyond the budget is allowed so that an overrun shows: with 100 left, a total of 101
  // is refused and 100 is accepted. The test keeps UINT64_MAX from wrapping to 0.
  const std::uint64_t most = budget == UINT64_MAX ? budget : budget + 1;
  auto member = package.open_member(index, most);
  if (!member) return false;
  LimitedReader reader(**member, most);
  if (format != nullptr)
    walk_word_part(reader, *format, into, styles);
  else
    walk_plain_part(reader, into);
  // The walker may stop early at a full sink, a syntax error or the deadline; the rest is read so
  // that the total and the failure flag speak for the whole member.
  limited_reader_drain(reader);
  if (reader.failed || reader.total_read > budget) return false;
  budget -= reader.total_read;
  return true;
}

}  // namespace

bool extract_word_document(const std::string& path, std::uint64_t limit, TextSink& sink) {
  const std::unique_ptr<ZipPackage> package = open_zip_capped(path, limit);
  if (!package) return false;
  if (is_encrypted_open_document(*package)) return false;

  std::vector<WordPart> parts;
  const auto& entries = package->entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (auto part = word_part_of(entries[i].name, i)) parts.push_back(std::move(*part));
  // The stable sort leaves parts with equal keys in the order of the package's directory.
  std::stable_sort(parts.begin(), parts.end(), [](const WordPart& a, const WordPart& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return natural_name_less(a.name, b.name);
  });

  // Must be set before any scratch sink is made, since scratch_sink copies the deadline.
  sink.deadline = std::chrono::steady_clock::now() + kWordTimeBudget;
  std::uint64_t budget = sink.consumer ? WORD_STREAMED_XML_BUDGET : WORD_XML_BUDGET;
  WordStyles styles;

  const std::pair<std::string_view, const WordFormat*> style_parts[] = {
      {"word/styles.xml", &office_open_xml_format()}, {"styles.xml", &open_document_format()}};
  // This pass only fills `styles`; its text is dropped, but its bytes are charged to the budget.
  // OpenDocument's "styles.xml" is walked again below, because it is also a text part.
  for (const auto& [name, format] : style_parts) {
    const auto index = package->find(name);
    if (!index) continue;
    TextSink dropped = scratch_sink(sink);
    (void)walk_member(*package, *index, format, dropped, styles, budget);
  }

  std::size_t opened = 0;
  for (const WordPart& part : parts) {
    if (opened >= WORD_PART_LIMIT || sink.text.size() >= sink.cap || budget == 0) break;
    ++opened;
    const bool styles_part = part.name == "styles.xml";
    // "styles.xml" is held back even when streaming, since distinct_lines needs the part's whole
    // text.
    const bool straight = sink.consumer && !styles_part;
    TextSink scratch = scratch_sink(sink);
    TextSink& into = straight ? sink : scratch;
    if (!walk_member(*package, part.index, part.format, into, styles, budget)) continue;
    if (straight) {
      text_sink_push_capped(sink, "\n");
      continue;
    }
    // The walker marks the sink it was given, so the mark has to be carried over to the caller's.
    if (scratch.over_time) sink.over_time = true;
    text_sink_push_capped(sink, styles_part ? distinct_lines(scratch.text) : scratch.text);
    text_sink_push_capped(sink, "\n");
  }
  return true;
}

}  // namespace quendral
