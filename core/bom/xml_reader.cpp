/*
 * Reads an XML bill in three passes and hands ingest_bom a value shaped like a JSON bill.
 * PullReader turns the text into a tree of XmlElement and stops at the first error by throwing
 * Failure, which read_bom_xml_value catches and returns as a BomError. element_value then maps the
 * tree to JSON, and normalize_bom_value reshapes that by element name, collapsing wrapper elements
 * into arrays and turning some texts into numbers. The last two passes depend on each other:
 * always_array settles which lone children still become arrays, and the dependency branch skips
 * whatever is not one.
 */
#include "core/bom/xml_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/bom/ingest_bom.h"

namespace quendral::bom {
namespace {

using nlohmann::json;

constexpr std::string_view kNamespacePrefix = "http://cyclonedx.org/schema/bom/";

// Element names are stored without their prefix, but attribute names keep theirs so that namespace
// declarations can still be recognised later. Text on either side of a child is joined into one
// string.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<XmlElement>> children;
  std::string text;
};

struct Failure {
  BomError error;
};

class PullReader {
 public:
  explicit PullReader(std::string_view text) : text_(text) {}

  std::unique_ptr<XmlElement> read() {
    // Both branches either move at_ forward or throw, which is what ends this loop.
    while (at_ < text_.size()) {
      if (text_[at_] == '<') markup();
      else character_data();
    }
    if (!open_.empty()) fail(text_.size(), "<" + open_.back()->name + "> is never closed");
    return std::move(root_);
  }

 private:
  [[noreturn]] void fail(std::size_t position, std::string words) {
    position = std::min(position, text_.size());
    const auto line = 1 + static_cast<std::uint64_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
    throw Failure{BomError{BomError::Kind::InvalidXml, line, std::move(words), 0, std::nullopt}};
  }

  bool starts(std::string_view what) const { return text_.substr(at_).starts_with(what); }

  void skip_past(std::string_view end, const char* what) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) fail(text_.size(), std::string("unterminated ") + what);
    at_ = found + end.size();
  }

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // A colon counts as a name character, so a prefixed name is read whole and split by the caller.
  static bool is_name_char(char c) { return !is_space(c) && c != '/' && c != '>' && c != '=' && c != '<' && c != '"' && c != '\''; }

  void skip_spaces() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  std::string name() {
    const std::size_t start = at_;
    while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
    if (at_ == start) fail(at_, "malformed markup");
    return std::string(text_.substr(start, at_ - start));
  }

  // Decodes the references of a piece of text into `out`.
  void decode(std::string_view raw, std::size_t base, std::string& out, bool normalise_lines) {
    // `base` is the offset of `raw` in the whole text, needed only to place errors on the right
    // line.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      // "\r\n" and a lone "\r" each become a single "\n".
      if (c == '\r' && normalise_lines) {
        out.push_back('\n');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        continue;
      }
      if (c != '&') {
        out.push_back(c);
        continue;
      }
      const std::size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos || semi == i + 1) fail(base + i, "a lone \"&\"");
      const std::string_view ref = raw.substr(i + 1, semi - i - 1);
      // The semicolon found may belong to later text: in "a & b; c" the reference would be " b",
      // and its space shows that the ampersand stood alone.
      if (ref.find_first_of(" \t\r\n<&") != std::string_view::npos) fail(base + i, "a lone \"&\"");
      i = semi;
      static constexpr std::pair<std::string_view, char> kPredefined[] = {
          {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
      bool done = false;
      for (auto [entity, character] : kPredefined)
        if (ref == entity) {
          out.push_back(character);
          done = true;
        }
      if (done) continue;
      if (ref.size() > 1 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        // Eight digits at most keep the code within 32 bits, the largest being FFFFFFFF in hex.
        // Longer input may wrap, but is already marked invalid. "&#x41;" gives 4 * 16 + 1 = 65,
        // the letter A.
        bool valid = !digits.empty() && digits.size() <= 8;
        for (char d : digits) {
          int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
          if (v < 0) valid = false;
          else code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        // The characters XML 1.0 permits; zero, most control characters and surrogates fall
        // outside. Such a reference is not an error but is kept as written, like an unknown
        // entity.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (valid && allowed) {
          append_utf8(out, static_cast<char32_t>(code));
          continue;
        }
      }
      // An entity that XML does not predefine stays as written: nothing is
      // ever expanded.
      out.push_back('&');
      out.append(ref);
      out.push_back(';');
    }
  }

  // Expects the element to be off open_ already, so that the back of the stack is its parent; with
  // an empty stack it becomes the root. Trimming waits until here because text arrives in pieces.
  void finish(std::unique_ptr<XmlElement> element) {
    element->text = std::string(trim(element->text));
    if (open_.empty()) root_ = std::move(element);
    else open_.back()->children.push_back(std::move(element));
  }

  void markup() {
    const std::size_t start = at_;
    if (starts("<?")) return skip_past("?>", "processing instruction");
    if (starts("<!--")) return skip_past("-->", "comment");
    if (starts("<![CDATA[")) {
      // 9 is the length of the opening marker and 3 that of the closing one. The body is appended
      // without decoding, so an ampersand in it stays literal.
      const std::size_t body = at_ + 9;
      skip_past("]]>", "CDATA section");
      if (!open_.empty()) open_.back()->text.append(text_.substr(body, at_ - 3 - body));
      return;
    }
    // Must come before the general "<!" test below, which would report this as malformed markup
    // instead of UnsafeXml. No line is given.
    if (starts("<!DOCTYPE") || starts("<!doctype"))
      throw Failure{BomError{BomError::Kind::UnsafeXml, 0, {}, 0, std::nullopt}};
    if (starts("<!")) fail(at_, "malformed markup");
    if (starts("</")) {
      at_ += 2;
      const std::string closing = name();
      skip_spaces();
      if (at_ >= text_.size() || text_[at_] != '>') fail(at_, "malformed end tag");
      ++at_;
      // Compares names as written, prefix included, so an element opened with a prefix must be
      // closed with the same one. open_ and open_raw_ are pushed and popped together.
      if (open_.empty() || open_raw_.back() != closing) fail(start, "mismatched end tag </" + closing + ">");
      std::unique_ptr<XmlElement> done = std::move(open_.back());
      open_.pop_back();
      open_raw_.pop_back();
      finish(std::move(done));
      return;
    }
    ++at_;
    const std::string raw_name = name();
    auto element = std::make_unique<XmlElement>();
    const std::size_t colon = raw_name.find(':');
    element->name = colon == std::string::npos ? raw_name : raw_name.substr(colon + 1);
    for (;;) {
      skip_spaces();
      if (at_ >= text_.size()) fail(at_, "unterminated start tag");
      // Only a slash directly followed by ">" ends the tag; any other slash makes name() fail,
      // since it is no name character.
      if (text_[at_] == '>' || starts("/>")) break;
      std::string attribute = name();
      skip_spaces();
      if (at_ >= text_.size() || text_[at_] != '=') fail(at_, "bad attribute syntax");
      ++at_;
      skip_spaces();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) fail(at_, "bad attribute syntax");
      const char quote = text_[at_++];
      // The search is for the same quote that opened the value, so the other quote and ">" may
      // appear inside it.
      const std::size_t end = text_.find(quote, at_);
      if (end == std::string_view::npos) fail(text_.size(), "bad attribute syntax");
      std::string value;
      decode(text_.substr(at_, end - at_), at_, value, true);
      at_ = end + 1;
      element->attributes.emplace_back(std::move(attribute), std::move(value));
    }
    const bool empty = text_[at_] == '/';
    at_ += empty ? 2 : 1;
    // root_ is set only when the outermost element closes, so a start tag met after that with
    // nothing open is a second root.
    if (root_ && open_.empty()) fail(at_, "more than one root element");
    // Checked for empty elements too. The limit also bounds the recursion of element_value and
    // normalize_bom_value, which descend the same tree.
    if (open_.size() >= kMaxXmlDepth) fail(at_, "nested too deeply");
    if (empty) {
      finish(std::move(element));
      return;
    }
    open_.push_back(std::move(element));
    open_raw_.push_back(raw_name);
  }

  void character_data() {
    // With no further "<", find gives npos and the minimum turns it into the end of the text.
    const std::size_t end = std::min(text_.find('<', at_), text_.size());
    if (!open_.empty()) decode(text_.substr(at_, end - at_), at_, open_.back()->text, true);
    at_ = end;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<std::unique_ptr<XmlElement>> open_;
  std::vector<std::string> open_raw_;  // the tag names as written, for the end tags
  std::unique_ptr<XmlElement> root_;
};

// Tells whether a child becomes an array even when it occurs once under this parent. Without its
// pair, a list of one would come out as a bare value and change shape when a second item is added.
bool always_array(std::string_view child, std::string_view parent) {
  static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
      {"hash", "hashes"},         {"tool", "tools"},           {"service", "services"},
      {"license", "licenses"},    {"property", "properties"},  {"provides", "dependency"},
      {"dependency", "dependency"}, {"dependency", "dependencies"}, {"component", "components"},
      {"algorithm", "algorithms"}, {"reference", "externalReferences"}, {"cryptoRef", "protocolProperties"},
      {"occurrence", "occurrences"}, {"identifier", "identifiers"}, {"cipherSuite", "cipherSuites"},
      {"cryptoFunction", "cryptoFunctions"}, {"certificationLevel", "algorithmProperties"},
  };
  for (auto [c, p] : kPairs)
    if (c == child && p == parent) return true;
  return false;
}

// Names the one child element whose array replaces the wrapper in normalize_bom_value; none for a
// name that is no wrapper.
std::optional<std::string_view> container_item(std::string_view container) {
  static constexpr std::pair<std::string_view, std::string_view> kContainers[] = {
      {"components", "component"},   {"services", "service"},       {"cryptoFunctions", "cryptoFunction"},
      {"occurrences", "occurrence"}, {"cipherSuites", "cipherSuite"}, {"algorithms", "algorithm"},
      {"identifiers", "identifier"}, {"properties", "property"},     {"externalReferences", "reference"},
      {"hashes", "hash"},            {"licenses", "license"},        {"dependencies", "dependency"},
  };
  for (auto [c, item] : kContainers)
    if (c == container) return item;
  return std::nullopt;
}

bool is_namespace_declaration(std::string_view raw) { return raw == "xmlns" || raw.starts_with("xmlns:"); }

json element_value(const XmlElement& e) {
  // A plain leaf becomes a string, "" when it is empty; one with attributes becomes an object with
  // its text under "#text".
  if (e.attributes.empty() && e.children.empty()) return e.text;
  json object(json::value_t::object);
  for (const auto& [raw, value] : e.attributes) {
    if (is_namespace_declaration(raw)) continue;
    const std::size_t colon = raw.rfind(':');
    object[colon == std::string::npos ? raw : raw.substr(colon + 1)] = value;
  }
  for (const auto& child : e.children) {
    json value = element_value(*child);
    // Attributes are already in the object, so a child named like one joins it in an array, as a
    // repeated child does: the first value stays in front.
    auto it = object.find(child->name);
    if (it == object.end())
      object[child->name] = always_array(child->name, e.name) ? json::array({std::move(value)}) : std::move(value);
    else if (it->is_array())
      it->push_back(std::move(value));
    else
      *it = json::array({std::move(*it), std::move(value)});
  }
  if (!e.text.empty()) object["#text"] = e.text;
  return object;
}

bool is_numeric_field(std::string_view name) {
  return name == "line" || name == "size" || name == "offset" || name == "classicalSecurityLevel" ||
         name == "nistQuantumSecurityLevel";
}

// Takes an optional minus, digits and an optional fraction: "12" and "-3" become integers and
// "1.5" a double, while "+5", "1e3" and "" stay text.
json numeric_or_text(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t digits_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits_start) return text;
  bool fraction = false;
  if (i < text.size() && text[i] == '.') {
    fraction = true;
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  if (i != text.size()) return text;
  if (!fraction) {
    // strtoll sets errno only on failure, so an old value must be cleared. An integer too large
    // for it falls through to a double, and one too large even for that stays text.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno == 0) return n >= 0 ? json(static_cast<std::uint64_t>(n)) : json(static_cast<std::int64_t>(n));
  }
  const double d = std::strtod(text.c_str(), nullptr);
  return std::isfinite(d) ? json(d) : json(text);
}

json normalize_bom_value(const json& value, std::string_view name) {
  if (value.is_string()) return is_numeric_field(name) ? numeric_or_text(value.get<std::string>()) : value;
  if (value.is_array()) {
    json out = json::array();
    // Elements keep the array's name, so each entry of a "property" or "dependency" array reaches
    // its own branch below.
    for (const json& v : value) out.push_back(normalize_bom_value(v, name));
    return out;
  }
  if (!value.is_object()) return value;
  // The attribute and the text become a name and value pair; a missing name is null and missing
  // text is "".
  if (name == "property") {
    json out(json::value_t::object);
    out["name"] = value.contains("name") ? value["name"] : json(nullptr);
    out["value"] = value.contains("#text") ? value["#text"] : json("");
    return out;
  }
  if (name == "dependency") {
    json out(json::value_t::object);
    out["ref"] = value.contains("ref") ? value["ref"] : json(nullptr);
    // Nested elements shrink to their references: a dependency "a" holding a dependency "b" gives
    // ref "a" and dependsOn ["b"]. An entry without a ref leaves null in its place.
    for (auto [from, to] : {std::pair{"dependency", "dependsOn"}, std::pair{"provides", "provides"}}) {
      auto it = value.find(from);
      if (it == value.end() || !it->is_array() || it->empty()) continue;
      json refs = json::array();
      for (const json& e : *it) refs.push_back(e.is_object() && e.contains("ref") ? e["ref"] : json(nullptr));
      out[to] = std::move(refs);
    }
    return out;
  }
  json out(json::value_t::object);
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    if (key == "#text") continue;
    if (auto item = container_item(key)) {
      // Drops the wrapper level: "hashes" holding a "hash" array becomes that array itself, and an
      // empty wrapper becomes []. The contains test is required, as operator[] on a const value
      // must not be given a missing key.
      const json* inner = it->is_object() && it->contains(*item) ? &(*it)[std::string(*item)] : nullptr;
      out[key] = inner ? normalize_bom_value(*inner, *item) : json::array();
    } else if (key == "tools" && it->is_object() && it->contains("tool")) {
      out[key] = normalize_bom_value((*it)["tool"], "tool");
    } else if (key == "cryptoRef") {
      out["cryptoRefArray"] = normalize_bom_value(*it, "cryptoRef");
    } else {
      out[key] = normalize_bom_value(*it, key);
    }
  }
  return out;
}

// Takes the version from the end of the first matching namespace declaration on the root, whether
// it has a prefix or not.
std::optional<std::string> spec_version_of(const XmlElement& root) {
  for (const auto& [raw, value] : root.attributes) {
    if (!is_namespace_declaration(raw) || !std::string_view(value).starts_with(kNamespacePrefix)) continue;
    const std::string_view rest = std::string_view(value).substr(kNamespacePrefix.size());
    bool valid = !rest.empty();
    bool group_open = false;
    for (char c : rest) {
      // Accepts digit groups separated by single dots. In "1.5" the 1 opens a group, the dot
      // closes it and the 5 opens another; "1." ends with none open, and "1..5" meets a dot with
      // none open.
      if (c >= '0' && c <= '9') group_open = true;
      else if (c == '.' && group_open) group_open = false;
      else valid = false;
    }
    if (valid && group_open) return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace

std::variant<json, BomError> read_bom_xml_value(std::string_view text) {
  std::unique_ptr<XmlElement> root;
  try {
    root = PullReader(text).read();
  } catch (Failure& failure) {
    return std::move(failure.error);
  }
  // Another root, or text without any element, is no error here: it gives an empty object without
  // even a bomFormat.
  if (!root || root->name != "bom") return json(json::value_t::object);
  json mapped = normalize_bom_value(element_value(*root), "bom");
  // A root without attributes or children maps to a string, which could not take the member
  // lookups below.
  if (!mapped.is_object()) mapped = json(json::value_t::object);
  if (auto version = mapped.find("version"); version != mapped.end() && version->is_string()) {
    std::string_view digits = version->get_ref<const std::string&>();
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t n = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      // Tests before multiplying, so n cannot overflow: at 1844674407370955161 a next digit 5
      // still fits and 6 does not. A version that fails stays text.
      if (c < '0' || c > '9' || n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (ok) *version = n;
  }
  json out(json::value_t::object);
  out["bomFormat"] = "CycloneDX";
  if (auto version = spec_version_of(*root)) out["specVersion"] = *version;
  // Copied last, so a member of the bill named bomFormat or specVersion replaces the value set
  // above.
  for (auto it = mapped.begin(); it != mapped.end(); ++it) out[it.key()] = it.value();
  return out;
}

std::variant<BomDocument, BomError> read_bom_xml(std::string_view text, std::optional<std::string> file_name) {
  auto value = read_bom_xml_value(text);
  if (auto* failed = std::get_if<BomError>(&value)) return std::move(*failed);
  return ingest_bom(std::move(std::get<json>(value)), true, std::move(file_name));
}

}  // namespace quendral::bom
