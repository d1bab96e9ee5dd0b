#pragma once
// Who is connected to whom in a diagram source (Mermaid, PlantUML,
// Graphviz), as relation lines under the names shown in the drawing:
// "Start to Ready?", "Ready? to Done: yes". The extractors put these lines
// before the source itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>


namespace quendral {

class ByteRegex;

inline constexpr std::size_t RELATION_LINE_LIMIT = 2000;

using NodeLabels = std::unordered_map<std::string, std::string>;

// "from to to: label", or "from to to" when the label is blank.
std::string relation_sentence(std::string from, std::string to, std::string_view label);

// The relation lines of a Mermaid source, in the order made.
std::vector<std::string> mermaid_relations(std::string_view source);

// Each relation line and a line feed (at most RELATION_LINE_LIMIT), then
// the source unchanged.
std::string prepend_relations(std::string_view source, const std::vector<std::string>& relations);

// The label held for the (trimmed) identifier, or the identifier itself.
std::string resolve_node_label(const NodeLabels& labels, std::string_view id);

// A name without leading and trailing double quotes and square brackets.
std::string strip_quotes_brackets(std::string_view name);

// The patterns the PlantUML and Graphviz extractors read relations with.
const ByteRegex& plantuml_participant_re();
const ByteRegex& plantuml_arrow_re();
const ByteRegex& graphviz_node_label_re();
const ByteRegex& graphviz_edge_re();
const ByteRegex& graphviz_label_attr_re();

}  // namespace quendral
