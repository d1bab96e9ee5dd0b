/*
 * Turns a drawing's XML into text: labels line by line, then for each page sentences such as "A to
 * B: yes." for its connections. drawio_text pulls the XML events and keeps the page's state in a
 * DiagramWalk; handle_element writes labels and records vertices and edges, and close_page joins
 * them when "root" ends. Text right after a "diagram" tag is a compressed page, which
 * read_compressed_page unpacks and hands to a nested drawio_text. Output is held to
 * DIAGRAM_TEXT_CAP, and the walk stops once that is reached.
 */
#include "core/extract/drawio_text.h"

#include "core/extract/byte_regex.h"

#include <array>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/base/base64_digit.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/html_reference.h"
#include "core/extract/html_tokenizer.h"
#include "core/extract/inflate_reader.h"
#include "core/extract/read_decompressed_limited.h"
#include "core/text/utf8_cut.h"
#include "core/extract/xml_pull_reader.h"
#include "core/base/xml_reference.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::array<std::string_view, 28> kLabelBlockTags = {
    "blockquote", "br", "caption", "center", "dd", "div", "dl", "dt", "h1", "h2", "h3", "h4", "h5", "h6",
    "hr", "img", "li", "ol", "p", "pre", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"};

bool is_label_block_tag(std::string_view name) {
  for (std::string_view t : kLabelBlockTags)
    if (ascii_iequal(t, name)) return true;
  return false;
}

// Appends a line within the cap: the text cut at the room, then a line feed
// while the result is still below the cap.
void write_line(std::string& out, std::string_view text) {
  append_within(out, text, DIAGRAM_TEXT_CAP);
  if (out.size() < DIAGRAM_TEXT_CAP) out.push_back('\n');
}

// Skips white space and stops at the first other character that is no digit, keeping what was
// decoded so far. Each digit adds 6 bits and a byte leaves once 8 are held: "TWFu" gives "Man".
// Left-over bits are dropped.
std::string lenient_base64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    const int v = base64_digit_value(c);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

// A "%" without two hex digits behind it stays as it is, and "+" is not turned into a space.
std::string percent_decoded(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && hex_digit_value(bytes[i + 1]) >= 0 &&
        hex_digit_value(bytes[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(bytes[i + 1]) * 16 + hex_digit_value(bytes[i + 2])));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// Compares whole entries between semicolons, so "rounded=1;html=1" counts and "html=10" does not.
bool style_has_html(std::string_view style) {
  std::size_t at = 0;
  while (at <= style.size()) {
    const std::size_t semi = style.find(';', at);
    const std::string_view entry = style.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
    if (entry == "html=1" || entry == "whiteSpace=wrap") return true;
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  return false;
}

// The part of an element's name after its last ":".
std::string_view element_local_name(std::string_view name) { return local_name(name); }

struct Edge {
  std::string id, source, target;
};

struct DiagramWalk {
  // The label of an "object" or "UserObject" wrapper, held until the next cell, page or wrapper
  // writes it.
  std::optional<std::string> pending_label;
  // The wrapper's id, taken over by the next cell that has none of its own.
  std::optional<std::string> pending_id;
  // True just for the event that follows a "diagram" start tag.
  bool after_diagram = false;
  std::vector<Edge> edges;
  std::unordered_map<std::string, std::string> vertex_labels;
  // Keyed by edge id, but also filled under the parent of any labelled cell, whether or not that
  // parent is an edge.
  std::unordered_map<std::string, std::string> edge_labels;
};

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Edges wait for the end of the page because a cell may name an end that comes later. An edge is
// left out unless both ends have a label. Clearing the maps keeps ids of the next page from
// finding labels of this one.
void close_page(DiagramWalk& walk, std::string& out) {
  for (const Edge& e : walk.edges) {
    const auto from = walk.vertex_labels.find(e.source);
    const auto to = walk.vertex_labels.find(e.target);
    if (from == walk.vertex_labels.end() || to == walk.vertex_labels.end()) continue;
    std::string sentence = one_line(from->second) + " to " + one_line(to->second);
    if (const auto label = walk.edge_labels.find(e.id); label != walk.edge_labels.end())
      sentence += ": " + one_line(label->second);
    sentence += ".\n";
    append_within(out, sentence, DIAGRAM_TEXT_CAP);
  }
  walk.edges.clear();
  walk.vertex_labels.clear();
  walk.edge_labels.clear();
}

void handle_element(DiagramWalk& walk, std::string_view name, std::string_view attributes, std::string& out) {
  const std::string_view local = element_local_name(name);
  const bool cell = local == "mxCell";
  const bool diagram = local == "diagram";
  const bool wrapper = local == "object" || local == "UserObject";
  if (!cell && !diagram && !wrapper) return;
  auto attr = [&](std::string_view n) { return xml_raw_attribute(attributes, n); };
  std::optional<std::string> own;
  std::optional<std::string> new_pending;
  if (cell) {
    if (auto v = attr("value")) own = clean_diagram_label(*v);
  } else if (diagram) {
    if (auto v = attr("name")) own = clean_diagram_label(*v);
  } else if (auto v = attr("label")) {
    new_pending = clean_diagram_label(*v);
  }
  std::optional<std::string> id;
  if (auto v = attr("id")) id = std::string(*v);
  if (wrapper) {
    // Assigned even when the wrapper has no id, so that the id of an earlier wrapper does not
    // linger.
    walk.pending_id = id;
  } else if (cell && !id && walk.pending_id) {
    id = std::move(walk.pending_id);
    // Moving from an optional leaves it engaged, so without the reset the next cell lacking an id
    // would take an empty one.
    walk.pending_id.reset();
  }
  std::vector<std::string> parts;
  if (walk.pending_label) parts.push_back(std::move(*walk.pending_label));
  if (own) parts.push_back(std::move(*own));
  // Stored after the earlier label went into `parts`, so this wrapper's label is left for the next
  // element. `<object label="Server" id="7">` with an mxCell inside thus writes "Server" at the
  // cell and files it under "7".
  walk.pending_label = std::move(new_pending);
  // Such labels hold markup inside the escaped attribute: the first cleaning turns "&lt;div&gt;Hi"
  // into "<div>Hi", and this second one turns the tag into a line feed. Without the style, the tag
  // is literal text and stays.
  if (const auto style = attr("style"); style && style_has_html(*style))
    for (std::string& p : parts) p = clean_diagram_label(p);
  for (const std::string& p : parts) write_line(out, p);
  if (!cell) return;
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) joined.push_back(' ');
    joined += parts[i];
  }
  const std::string text(trim_white_space(joined));
  const auto edge = attr("edge");
  const auto source = attr("source");
  const auto target = attr("target");
  // A connection needs both ends and an id. It returns early so that its text is not filed as a
  // vertex label.
  if (edge && *edge == "1" && source && target && id) {
    walk.edges.push_back({*id, std::string(*source), std::string(*target)});
    if (!text.empty()) walk.edge_labels[*id] = text;
    return;
  }
  if (text.empty()) return;
  // A label cell placed on an edge names that edge as its parent. try_emplace keeps the first such
  // text, while the edge's own text above overwrites it.
  if (const auto parent = attr("parent")) walk.edge_labels.try_emplace(std::string(*parent), text);
  if (id) walk.vertex_labels[*id] = text;
}

// Undoes base64, raw deflate and percent-encoding in that order. `budget` is shared by all
// compressed pages of the drawing and shrinks by what each one inflates to. The nested call gets
// no budget, so compressed text inside a page is not unpacked again.
void read_compressed_page(std::string_view text, std::string& out, std::uint64_t& budget) {
  const std::string deflated = lenient_base64(text);
  InflateReader reader(deflated, InflateReader::Format::Raw);
  std::string inflated;
  (void)read_decompressed_limited(reader, budget, inflated);  // damage: what came before it counts
  budget -= std::min<std::uint64_t>(budget, inflated.size());
  const std::string model = to_valid_utf8(percent_decoded(inflated));
  drawio_text(model, out, nullptr);
}

}  // namespace

const ByteRegex& diagram_label_markup_re() {
  static const ByteRegex pattern(R"(</?[A-Za-z][^<>]*>|&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z]+);)");
  return pattern;
}

// Removes closed comments first, then walks the tags and character references that are left. An
// unclosed comment stays in the text.
std::string clean_diagram_label(std::string_view label) {
  std::string uncommented;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = label.find("<!--", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = label.find("-->", open + 4);
    if (close == std::string_view::npos) break;
    uncommented.append(label.substr(at, open - at));
    at = close + 3;
  }
  uncommented.append(label.substr(at));
  const std::string_view text = uncommented;
  std::string out;
  std::string_view input(text.data(), text.size());
  std::string_view match;
  at = 0;
  while (at < text.size() && diagram_label_markup_re().match(input, at, text.size(), ByteRegex::Anchor::none, &match, 1)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - text.data());
    const std::string_view m(match.data(), match.size());
    out.append(text.substr(at, start - at));
    at = start + m.size();
    if (m[0] == '<') {
      std::size_t i = 1;
      while (i < m.size() && m[i] == '/') ++i;
      std::size_t j = i;
      while (j < m.size() && ((m[j] >= 'a' && m[j] <= 'z') || (m[j] >= 'A' && m[j] <= 'Z') || (m[j] >= '0' && m[j] <= '9'))) ++j;
      const std::string_view name = m.substr(i, j - i);
      if (is_inline_element(name)) continue;
      if (is_label_block_tag(name)) {
        out.push_back('\n');
        continue;
      }
      // A tag that is neither inline nor block is kept as written, since it may be text in angle
      // brackets.
      out.append(m);
      continue;
    }
    if (m[1] != '#') {
      const HtmlReference r = decode_html_entity(m);
      if (!r.character) {
        out.append(m);
        continue;
      }
      // A named no-break space becomes a plain one.
      append_utf8(out, *r.character == U'\u00A0' ? U' ' : *r.character);
      continue;
    }
    const bool hex = m[2] == 'x' || m[2] == 'X';
    std::uint64_t v = 0;
    bool overflow = false;
    // Covers just the digits: for "&#x41;" it skips three characters and leaves off the ";",
    // reading "41" as 0x41, "A".
    for (char c : m.substr(hex ? 3 : 2, m.size() - (hex ? 4 : 3))) {
      v = v * (hex ? 16 : 10) + static_cast<unsigned>(hex_digit_value(c));
      // Remembered in a flag because a long run of digits can wrap `v` back to a small value.
      if (v > 0xFFFFFFFFu) overflow = true;
    }
    // Surrogates and values above 0x10FFFF are no characters UTF-8 can hold, so the reference
    // stays as written.
    if (overflow || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
      out.append(m);
      continue;
    }
    append_utf8(out, static_cast<char32_t>(v));
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

// Appends to `out`, which may already hold text that counts toward the cap. With a null `budget`,
// compressed pages are skipped.
void drawio_text(std::string_view xml, std::string& out, std::uint64_t* budget) {
  if (out.size() >= DIAGRAM_TEXT_CAP) return;
  DiagramWalk walk;
  SliceTextReader text(xml);
  XmlPullReader reader(text);
  std::optional<std::string> compressed;  // character data of a page, gathered
  for (;;) {
    const XmlEvent e = reader.next();
    // A page's text may come in several events, so it is unpacked at the first event of another
    // kind. This stands before the end check so that a page cut off by the end or an error is
    // still read.
    if (compressed && e.kind != XmlEventKind::Text) {
      if (budget) read_compressed_page(*compressed, out, *budget);
      compressed.reset();
    }
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) break;
    const bool was_after_diagram = walk.after_diagram;
    walk.after_diagram = false;
    switch (e.kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty:
        handle_element(walk, e.name, e.attributes, out);
        walk.after_diagram = element_local_name(e.name) == "diagram";
        break;
      case XmlEventKind::End:
        // Edges are written here alone, so a page whose "root" does not end gives labels but no
        // sentences.
        if (element_local_name(e.name) == "root") close_page(walk, out);
        break;
      case XmlEventKind::Text:
        if (was_after_diagram) compressed.emplace(e.text);
        else if (compressed) compressed->append(e.text);
        break;
      default:
        break;
    }
    if (out.size() >= DIAGRAM_TEXT_CAP) return;
  }
  // A wrapper at the very end has no later element to write its label.
  if (walk.pending_label) {
    std::string last = std::move(*walk.pending_label);
    last.push_back('\n');
    append_within(out, last, DIAGRAM_TEXT_CAP);
  }
}

}  // namespace quendral
