/*
 * Finds an attribute's raw text by local name and decodes it in one pass. If any reference fails,
 * the partial result is dropped and the raw text is returned, so a caller never sees a
 * half-decoded value.
 */
#include "core/extract/xml_attr_value.h"

#include "core/base/xml_reference.h"

namespace quendral {
namespace {

// The value normalised as XML reads attribute values, or none when a
// reference in it cannot be resolved.
std::optional<std::string> unescape_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const std::size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos || !append_xml_reference(out, raw.substr(i + 1, semi - i - 1)))
        return std::nullopt;
      // Stops on the ";" so that the loop's increment resumes behind it. Characters the reference
      // added to out do not pass through the branches below, so they are not turned into spaces
      // here.
      i = semi;
    } else if (c == '\r') {
      out += ' ';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;  // one line break
    } else if (c == '\t' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> xml_attr_value(std::string_view attributes, std::string_view name) {
  const std::optional<std::string_view> raw = xml_raw_attribute(attributes, name);
  if (!raw) return std::nullopt;
  if (std::optional<std::string> value = unescape_value(*raw)) return value;
  return std::string(*raw);
}

std::optional<std::string> xml_attr_value(const XmlEvent& element, std::string_view name) {
  return xml_attr_value(element.attributes, name);
}

}  // namespace quendral
