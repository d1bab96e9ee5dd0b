// Diagram sources: who is connected to whom, as sentences under the names
// the drawing shows, then the source itself, so its own words are found too.

#include "core/extract/byte_regex.h"

#include <unordered_map>

#include "core/extract/diagram_relations.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/read_text_file.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

std::string_view group_view(const std::string_view& piece) { return {piece.data(), piece.size()}; }

// Splits at line feeds and drops one carriage return before each: "a\r\nb\n" gives "a", "b" and a
// last empty line, and empty text gives one empty line. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// With `mermaid` false a fence of either kind counts, which is how the caller finds the end of a
// block it opened with `mermaid` true.
bool starts_fence(std::string_view line, bool mermaid) {
  line = trim_white_space_start(line);
  if (mermaid) return line.starts_with("```mermaid") || line.starts_with("~~~mermaid");
  return line.starts_with("```") || line.starts_with("~~~");
}

std::string without_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// Turns the two characters backslash and "n" into one space, so that a label drawn on two lines
// stays on one line of the output. Other escapes keep their backslash.
std::string with_line_escapes_as_spaces(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

EntryText extract_mermaid(const std::string& path, std::uint64_t limit) {
  const auto source = read_text_file(path, limit);
  if (!source) return std::nullopt;
  return prepend_relations(*source, mermaid_relations(*source));
}

EntryText extract_markdown_diagrams(const std::string& path, std::uint64_t limit) {
  const auto source = read_text_file(path, limit);
  if (!source) return std::nullopt;
  std::vector<std::string> labels;
  // The text of the Mermaid fence being read; none while outside one.
  std::optional<std::string> block;
  for (const std::string_view line : lines_of(*source)) {
    if (!block) {
      if (starts_fence(line, true)) block.emplace();
      continue;
    }
    if (starts_fence(line, false)) {
      // Each block is read apart from the others, so an identifier used in two blocks takes its
      // label from its own block. This runs at the closing fence; a block without one adds no
      // relations.
      for (std::string& label : mermaid_relations(*block)) labels.push_back(std::move(label));
      block.reset();
      continue;
    }
    block->append(line);
    block->push_back('\n');
  }
  return prepend_relations(*source, labels);
}

EntryText extract_plantuml(const std::string& path, std::uint64_t limit) {
  const auto source = read_text_file(path, limit);
  if (!source) return std::nullopt;
  const std::vector<std::string_view> lines = lines_of(*source);
  // Filled from all lines before the arrows are read, so an arrow may use an alias declared
  // further down. `participant "Web Shop" as WS` stores "Web Shop" under "WS"; a repeated alias
  // keeps the last name.
  std::unordered_map<std::string, std::string> aliases;
  for (const std::string_view line : lines) {
    std::string_view g[3];
    if (plantuml_participant_re().match(std::string_view(line.data(), line.size()), 0, line.size(),
                                        ByteRegex::Anchor::none, g, 3))
      aliases[std::string(group_view(g[2]))] = strip_quotes_brackets(group_view(g[1]));
  }
  const auto shown = [&](std::string_view end) {
    const auto found = aliases.find(std::string(end));
    return found != aliases.end() ? found->second : strip_quotes_brackets(end);
  };
  std::vector<std::string> sentences;
  for (const std::string_view line : lines) {
    std::string_view g[5];
    if (!plantuml_arrow_re().match(std::string_view(line.data(), line.size()), 0, line.size(), ByteRegex::Anchor::none, g,
                                   5))
      continue;
    std::string from = shown(group_view(g[1]));
    std::string to = shown(group_view(g[3]));
    // An arrow that points back ("a <- b") reads from its head.
    const std::string_view arrow = group_view(g[2]);
    // A two-headed arrow such as "<->" keeps the written order.
    if (arrow.starts_with('<') && !arrow.ends_with('>')) std::swap(from, to);
    // Group 4 is empty when the line has no ": text" part, and the sentence then goes without a
    // label.
    sentences.push_back(relation_sentence(std::move(from), std::move(to), group_view(g[4])));
  }
  return prepend_relations(*source, sentences);
}

EntryText extract_graphviz(const std::string& path, std::uint64_t limit) {
  const auto source = read_text_file(path, limit);
  if (!source) return std::nullopt;
  const std::string_view text = *source;
  // Read from the whole text before the edges, so an edge may come before the definitions of its
  // nodes. The pattern wants the name at the start of a line, right before the bracket: in `a -> b
  // [label="x"]` the "x" is not taken for the label of b.
  NodeLabels labels;
  {
    std::string_view input(text.data(), text.size());
    std::string_view g[3];
    std::size_t at = 0;
    while (at <= text.size() && graphviz_node_label_re().match(input, at, text.size(), ByteRegex::Anchor::none, g, 3)) {
      labels[without_quotes(group_view(g[1]))] = with_line_escapes_as_spaces(group_view(g[2]));
      // Goes on behind the match, by at least one byte so that the loop moves forward.
      at = static_cast<std::size_t>(g[0].data() - text.data()) + std::max<std::size_t>(g[0].size(), 1);
    }
  }
  std::vector<std::string> sentences;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view statement = text.substr(start, end - start);
    // For the last statement `end` is text.size(), so `start` passes it and the loop ends.
    start = end + 1;
    // One label serves all edges of the statement: `a -> b -> c [label="x"]` gives "a to b: x" and
    // "b to c: x".
    std::string label;
    const std::size_t bracket = statement.find('[');
    if (bracket != std::string_view::npos) {
      const std::string_view attributes = statement.substr(bracket + 1);
      std::string_view g[2];
      if (graphviz_label_attr_re().match(std::string_view(attributes.data(), attributes.size()), 0,
                                         attributes.size(), ByteRegex::Anchor::none, g, 2))
        label = with_line_escapes_as_spaces(group_view(g[1]));
    }
    std::string_view input(statement.data(), statement.size());
    std::string_view g[3];
    std::size_t at = 0;
    while (at < statement.size() &&
           graphviz_edge_re().match(input, at, statement.size(), ByteRegex::Anchor::none, g, 3)) {
      const std::string from = without_quotes(group_view(g[1]));
      const std::string to = without_quotes(group_view(g[2]));
      const auto named = [&](const std::string& id) {
        const auto found = labels.find(id);
        return found != labels.end() ? found->second : id;
      };
      sentences.push_back(relation_sentence(named(from), named(to), label));
      // Resumes at the second name, not behind it, so that it can open the next link: after "a ->
      // b" the search sees "b -> c".
      at = static_cast<std::size_t>(g[2].data() - statement.data());
    }
  }
  return prepend_relations(*source, sentences);
}

}  // namespace quendral
