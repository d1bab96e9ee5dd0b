/*
 * Turns svn's XML into rows by streaming it through expat. Each reader fills an XmlEvents with two
 * closures over one optional record, and read_xml feeds the document through them. A start tag
 * opens the record, the end tags of its children fill it in, and its own end tag moves it into the
 * result, so a record cut off by an XML error is not returned. When expat cannot be loaded, the
 * result is empty, just as for a document without entries.
 */
#include "core/vcs/svn_xml.h"

#include <climits>
#include <cstring>
#include <functional>

#include "core/platform/expat_library.h"
#include "core/text/white_space.h"
#include "core/vcs/civil_time.h"

namespace quendral::vcs {
namespace {

// Element events of one document: the start tag with its attributes, and the
// end tag with the element's own text, trimmed.
struct XmlEvents {
  std::function<void(std::string_view name, const char** attributes)> start;
  std::function<void(std::string_view name, std::string_view text)> end;
  // Shared by all elements and cleared at every tag, so text standing before a child element is
  // lost to its parent; the readers take text from leaf elements only.
  std::string text;
};

// Expat passes names and values in turn, ended by a null pointer, hence the step of two. The value
// belongs to the parser, so callers use it before their handler returns.
const char* attribute(const char** attributes, const char* name) {
  for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (std::strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}

// Both closures must be set before the call, since an empty std::function throws when called.
void read_xml(std::string_view xml, XmlEvents& events) {
  const ExpatLibrary* lib = expat_library();
  if (lib == nullptr) return;
  XML_Parser parser = lib->XML_ParserCreate(nullptr);
  if (parser == nullptr) return;
  lib->XML_SetUserData(parser, &events);
  lib->XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* e = static_cast<XmlEvents*>(data);
        e->text.clear();
        e->start(name, attributes);
      },
      [](void* data, const XML_Char* name) {
        auto* e = static_cast<XmlEvents*>(data);
        e->end(name, trim_white_space(e->text));
        e->text.clear();
      });
  // Expat may hand over one stretch of text in several calls, so the pieces are appended and
  // trimmed only at the end tag.
  lib->XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    static_cast<XmlEvents*>(data)->text.append(s, static_cast<std::size_t>(len));
  });
  // In pieces, so that the events of a long answer come as it is read and
  // the first error stops everything after it.
  constexpr std::size_t kPiece = 1 << 20;
  bool ok = true;
  while (ok && !xml.empty()) {
    const std::size_t n = std::min(xml.size(), kPiece);
    ok = lib->XML_Parse(parser, xml.data(), static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
    xml.remove_prefix(n);
  }
  // The empty last piece tells expat that the document is over. Its result is not needed, because
  // finished records are already with the reader.
  if (ok) lib->XML_Parse(parser, "", 0, XML_TRUE);
  lib->XML_ParserFree(parser);
}

}  // namespace

bool parse_unsigned_decimal(std::string_view text, std::uint64_t& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests for overflow before multiplying: after 1844674407370955161 a digit 5 still fits and
    // gives the maximum, while a 6 is refused. `out` keeps its old value on every failure.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

std::vector<CommitRow> read_svn_log(std::string_view xml) {
  std::vector<CommitRow> rows;
  std::optional<CommitRow> row;
  XmlEvents events;
  events.start = [&](std::string_view name, const char** attributes) {
    if (name != "logentry") return;
    // With no open row, the end handler ignores the children of an entry whose revision is missing
    // or unreadable.
    row.reset();
    const char* revision = attribute(attributes, "revision");
    std::uint64_t n = 0;
    if (revision == nullptr || !parse_unsigned_decimal(revision, n)) return;
    row.emplace();
    row->id = "r" + std::to_string(n);
  };
  events.end = [&](std::string_view name, std::string_view text) {
    if (!row) return;
    if (name == "author") {
      row->author = std::string(text);
    } else if (name == "date") {
      const std::optional<std::int64_t> time = parse_rfc3339_seconds(text);
      // A missing, unreadable or pre-1970 date all end up as 0.
      row->time = time && *time > 0 ? *time : 0;
    } else if (name == "msg") {
      std::string_view first = text.substr(0, text.find('\n'));
      // A "\r" is dropped only when a newline followed it: "Fix\r\nmore" gives "Fix".
      if (first.size() < text.size() && !first.empty() && first.back() == '\r') first.remove_suffix(1);
      row->subject = std::string(first);
    } else if (name == "logentry") {
      rows.push_back(std::move(*row));
      row.reset();
    }
  };
  read_xml(xml, events);
  return rows;
}

std::vector<SvnEntry> read_svn_entries(std::string_view xml) {
  std::vector<SvnEntry> entries;
  std::optional<SvnEntry> entry;
  XmlEvents events;
  events.start = [&](std::string_view name, const char** attributes) {
    if (name != "entry") return;
    entry.emplace();
    const char* kind = attribute(attributes, "kind");
    entry->is_dir = kind != nullptr && std::strcmp(kind, "dir") == 0;
  };
  events.end = [&](std::string_view name, std::string_view text) {
    if (!entry) return;
    if (name == "name" || name == "url") {
      entry->name = std::string(text);
    } else if (name == "size") {
      std::uint64_t size = 0;
      entry->size = parse_unsigned_decimal(text, size) ? size : 0;
    } else if (name == "entry") {
      entries.push_back(std::move(*entry));
      entry.reset();
    }
  };
  read_xml(xml, events);
  return entries;
}

}  // namespace quendral::vcs
