/*
 * Finds links in diagram sources with regular expressions and words each as a line such as "A to
 * B: label". A Mermaid source is read in passes: node labels from the whole text, then participant
 * names, then each line either as a sequence message or as a chain of flowchart links. The labels
 * are complete before the last pass, so a link may come before the line that names its ends. The
 * PlantUML and Graphviz patterns are run by the extractors, which share the sentence and joining
 * helpers.
 */
#include "core/extract/diagram_relations.h"

#include "core/extract/byte_regex.h"

#include "core/text/white_space.h"

namespace quendral {
namespace {

// A run of word characters and dots ("[\w.]+" with \w as Unicode word
// characters: RE2's own \w is ASCII only).
#define WORD_NAME R"re([\p{L}\p{M}\p{N}\p{Pc}.]+)re"

// Group 1 is the identifier and group 2 the text in its shape: `A["Start"]` gives "A" and "Start".
// Longer openers stand before their prefixes, or "((" would match as "(" and leave a bracket in
// the text. The closer need not pair with the opener.
const ByteRegex& mermaid_node_re() {
  static const ByteRegex pattern(
      R"re(\b([A-Za-z0-9_.]+)(?:\[\[|\[\(|\(\(\(|\(\(|\(\[|\[/|\[\\|\{\{|\[|\(|\{|>)"?([^\]\)\}"]*?)"?(?:\]\]|\)\]|\)\)\)|\)\)|\]\)|/\]|\\\]|\}\}|\]|\)|\}))re");
  return pattern;
}

const ByteRegex& mermaid_participant_re() {
  static const ByteRegex pattern(R"re(^\s*(?:participant|actor)\s+(\S+)\s+as\s+(.+?)\s*$)re");
  return pattern;
}

// Groups are sender, receiver and text: "A->>+B: Hi" gives "A", "B" and "Hi", the "+" being
// skipped. The colon is required, so a plain flowchart link does not match.
const ByteRegex& mermaid_message_re() {
  static const ByteRegex pattern(
      R"re(^\s*([^\s:>+-][^:>]*?)\s*(?:-->>|->>|-->|->|--x|-x|--\)|-\))\s*[+-]?\s*([^:]+?)\s*:\s*(.*)$)re");
  return pattern;
}

// Groups 1 to 3 hold text written inside the link ("-- yes -->"), group 4 text between bars
// ("-->|yes|"). White space around the link belongs to the match.
const ByteRegex& mermaid_edge_re() {
  static const ByteRegex pattern(
      R"re(\s*(?:--\s+([^-|>][^->|]*?)\s+-->|-\.\s+([^.]+?)\s+\.->|==\s+([^=]+?)\s+==>|<?(?:-->|---|-\.->|-\.-|==>|===|--[ox]|~~~)[>]?)\s*(?:\|([^|]*)\|)?\s*)re");
  return pattern;
}

std::vector<std::string_view> source_lines(std::string_view source) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at <= source.size()) {
    const std::size_t nl = source.find('\n', at);
    std::string_view line = source.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return lines;
}


// `what` must not be empty. The search goes on behind the inserted text, so a replacement is not
// searched again.
std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

std::string_view group_text(const std::string_view& g) { return g.data() ? std::string_view(g.data(), g.size()) : std::string_view(); }

// One line read as a chain of flowchart links.
void chain_relations(std::string_view line, const NodeLabels& labels, std::vector<std::string>& out) {
  // Shapes are cut down to their identifiers first, "A[Start] --> B{Ready?}" to "A --> B", so that
  // dashes or spaces in a label are not read as part of a link.
  std::string bare(line);
  ByteRegex::global_replace(&bare, mermaid_node_re(), "\\1");
  const std::string_view text = bare;
  std::string_view input(text.data(), text.size());
  std::string_view g[5];
  std::size_t at = 0;
  std::string from;
  bool first = true;
  while (at < text.size() && mermaid_edge_re().match(input, at, text.size(), ByteRegex::Anchor::none, g, 5)) {
    const std::size_t start = static_cast<std::size_t>(g[0].data() - text.data());
    const std::size_t end = start + g[0].size();
    if (g[0].empty()) {
      at = start + 1;
      continue;
    }
    if (first) from = std::string(trim_white_space(text.substr(0, start)));
    first = false;
    // The target runs to white space or to a character that may begin the next link, so
    // "A-->B-->C" yields "B" here.
    std::size_t to_end = end;
    while (to_end < text.size() && white_space_length_at(text, to_end) == 0 && text[to_end] != '-' &&
           text[to_end] != '.' && text[to_end] != '=' && text[to_end] != '<')
      ++to_end;
    const std::string to(text.substr(end, to_end - end));
    // A space in the text before the first link means it is not a lone identifier, so the rest of
    // the line is given up; relations already added stay.
    if (to.empty() || from.empty() || from.find(' ') != std::string::npos) return;
    // A null group did not take part in the match. The first one that did supplies the label, even
    // if it is empty.
    std::string_view label;
    for (int i = 1; i <= 4; ++i)
      if (g[i].data()) {
        label = group_text(g[i]);
        break;
      }
    out.push_back(relation_sentence(resolve_node_label(labels, from), resolve_node_label(labels, to), label));
    from = to;
    // Set to the start of the target, which has become `from`, so that the link after it is found
    // next.
    at = end;
  }
}

}  // namespace

std::string relation_sentence(std::string from, std::string to, std::string_view label) {
  std::string line = std::move(from) + " to " + std::move(to);
  const std::string_view trimmed = trim_white_space(label);
  if (!trimmed.empty()) {
    line += ": ";
    line += trimmed;
  }
  return line;
}

std::string resolve_node_label(const NodeLabels& labels, std::string_view id) {
  const std::string key(trim_white_space(id));
  const auto it = labels.find(key);
  return it == labels.end() ? key : it->second;
}

std::string strip_quotes_brackets(std::string_view name) {
  auto strip = [](char c) { return c == '"' || c == '[' || c == ']'; };
  while (!name.empty() && strip(name.front())) name.remove_prefix(1);
  while (!name.empty() && strip(name.back())) name.remove_suffix(1);
  return std::string(name);
}

std::vector<std::string> mermaid_relations(std::string_view source) {
  NodeLabels labels;
  {
    std::string_view input(source.data(), source.size());
    std::string_view g[3];
    std::size_t at = 0;
    while (at < source.size() && mermaid_node_re().match(input, at, source.size(), ByteRegex::Anchor::none, g, 3)) {
      // Moved on before the blank-label check, since `continue` would otherwise repeat the same
      // match.
      at = static_cast<std::size_t>(g[0].data() - source.data()) + std::max<std::size_t>(g[0].size(), 1);
      const std::string_view label = trim_white_space(group_text(g[2]));
      if (label.empty()) continue;
      // The first label of an identifier stays, whereas a participant line below replaces it.
      labels.try_emplace(std::string(group_text(g[1])),
                         replace_all(replace_all(std::string(label), "<br>", " "), "<br/>", " "));
    }
  }
  const std::vector<std::string_view> lines = source_lines(source);
  for (std::string_view line : lines) {
    std::string id, name;
    if (ByteRegex::full_match(line, mermaid_participant_re(), &id, &name))
      labels[id] = std::string(trim_white_space(name));
  }
  std::vector<std::string> out;
  for (std::string_view raw : lines) {
    const std::string_view line = trim_white_space(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    std::string from, to, label;
    // Tried before the chain reading, which would also match "A-->>B: Hi" but take "B:" as the
    // target.
    if (ByteRegex::full_match(line, mermaid_message_re(), &from, &to, &label)) {
      out.push_back(relation_sentence(resolve_node_label(labels, from), resolve_node_label(labels, to), label));
      continue;
    }
    chain_relations(line, labels, out);
  }
  return out;
}

std::string prepend_relations(std::string_view source, const std::vector<std::string>& relations) {
  std::string out;
  const std::size_t n = std::min(relations.size(), RELATION_LINE_LIMIT);
  for (std::size_t i = 0; i < n; ++i) {
    out += relations[i];
    out.push_back('\n');
  }
  out.append(source);
  return out;
}

// Group 1 is the shown name, with any quotes or brackets, and group 2 the alias after "as".
const ByteRegex& plantuml_participant_re() {
  static const ByteRegex pattern(
      R"re(^\s*(?:participant|actor|boundary|control|entity|database|collections|queue|component|node|rectangle|class|interface)\s+("[^"]+"|\[[^\]]+\]|)re" WORD_NAME
      R"re()\s+as\s+()re" WORD_NAME R"re())re");
  return pattern;
}

// Groups are left end, arrow, right end and the optional text after a colon: "a -> b : hi" gives
// "a", "->", "b" and "hi".
const ByteRegex& plantuml_arrow_re() {
  static const ByteRegex pattern(R"re(^\s*("[^"]+"|\[[^\]]+\]|)re" WORD_NAME
                           R"re()\s*(<?-+>?>?|<?\.+>?|<?-\[[^\]]*\]->?)\s*("[^"]+"|\[[^\]]+\]|)re" WORD_NAME
                           R"re()\s*(?::\s*(.*))?$)re");
  return pattern;
}

// "(?m)" lets "^" match at each line. The value may hold escaped quotes, because a backslash is
// consumed along with the character after it.
const ByteRegex& graphviz_node_label_re() {
  static const ByteRegex pattern(R"re((?m)^\s*("[^"]+"|[A-Za-z0-9_.]+)\s*\[[^\]]*?\blabel\s*=\s*"((?:[^"\\]|\\.)*)")re");
  return pattern;
}

const ByteRegex& graphviz_edge_re() {
  static const ByteRegex pattern(R"re(("[^"]+"|[A-Za-z0-9_.]+)\s*(?:->|--)\s*("[^"]+"|[A-Za-z0-9_.]+))re");
  return pattern;
}

// The word boundary keeps attributes such as "xlabel" from matching.
const ByteRegex& graphviz_label_attr_re() {
  static const ByteRegex pattern(R"re(\blabel\s*=\s*"((?:[^"\\]|\\.)*)")re");
  return pattern;
}

}  // namespace quendral
