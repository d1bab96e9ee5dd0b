#pragma once
// The XML reader of office parts: it pulls one event at a time from a
// checked text reader, so a part of any size streams through a buffer that
// holds one piece of text or one piece of markup.
//
// It is tolerant by design: end tags are never checked against start tags,
// references are handed over as names for the walk to resolve, and a "&"
// that starts no reference is text. Comments, processing instructions and
// document types are passed over. One tag, comment, processing instruction
// or declaration longer than 4 MiB is a syntax error, so memory stays
// bounded whatever the part holds. Character data comes in pieces: a long
// run of text or a CDATA section gives several events in a row.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/extract/checked_text_reader.h"

namespace quendral {

enum class XmlEventKind {
  Start,      // <name ...>
  End,        // </name>
  Empty,      // <name .../>
  Text,       // character data between markup (a piece of it)
  CData,      // the content of a CDATA section (a piece of it)
  Reference,  // &name; with `name` the text between "&" and ";"
  Eof,        // the end of the text (also where the text stops being UTF-8)
  Error,      // malformed markup or a read error; nothing follows
};

// One event; its views stay valid until the next call of `next`.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  std::string_view name;        // Start, End, Empty, Reference
  std::string_view attributes;  // Start, Empty: the attribute text as written
  std::string_view text;        // Text, CData
};

// The name after its prefix: the part behind the first ":", or all of it.
// Inline: every start and end tag of a part asks it.
inline std::string_view xml_local_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == ':') return std::string_view(name.data() + i + 1, name.size() - i - 1);
  return name;
}

// One attribute as written: the value without its quotes, not unescaped.
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// The next well-formed attribute of `rest` (an element's attribute text),
// which is advanced behind it; malformed attributes are passed over. None
// when no attribute is left.
std::optional<XmlAttribute> next_xml_attribute(std::string_view& rest);

// The value, as written, of the first attribute whose local name is `name`.
std::optional<std::string_view> xml_raw_attribute(std::string_view attributes, std::string_view name);

class XmlPullReader {
 public:
  // The longest tag, comment, processing instruction or declaration.
  static constexpr std::size_t kLongestMarkup = 4u << 20;

  explicit XmlPullReader(CheckedTextReader& source) : source_(source) {}
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  // The next event; after Eof or Error the same kind again.
  XmlEvent next();

 private:
  enum class Scan { Found, NeedMore, Bad };
  XmlEvent next_slow();
  bool more();
  XmlEvent finish(XmlEventKind kind);
  bool markup(XmlEvent& e);
  XmlEvent reference();
  XmlEvent cdata();
  Scan find_tag_end(std::size_t& end);
  Scan find_terminator(std::string_view terminator, std::size_t from, std::size_t& end);
  Scan find_declaration_end(std::size_t& end);

  CheckedTextReader& source_;
  std::string buf_;
  std::size_t at_ = 0;         // the first byte not yet handed out
  std::size_t scanned_ = 0;    // bytes of the markup at `at_` already scanned
  char quote_ = 0;             // the open quote inside the tag being scanned
  int depth_ = 0;              // "[" nesting inside a declaration
  bool source_done_ = false;
  bool source_failed_ = false;
  bool started_ = false;
  bool in_cdata_ = false;
  std::optional<XmlEventKind> final_;
};

// Hands each event of `text` before its end or an error to `handler`,
// while the handler returns true.
template <class Handler>
void walk_xml(CheckedTextReader& text, Handler&& handler) {
  XmlPullReader xml(text);
  for (;;) {
    const XmlEvent e = xml.next();
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) return;
    if (!handler(e)) return;
  }
}

}  // namespace quendral
