#pragma once
// One attribute of an element of an office part, found by its local name
// and unescaped; the attributes passed over are neither copied nor decoded.

#include <optional>
#include <string>
#include <string_view>

#include "core/extract/xml_pull_reader.h"

namespace quendral {

// The value of the first attribute of `element` (a Start or Empty event)
// whose local name is `name` byte for byte: references replaced by their
// characters, tabs and line breaks by spaces; exactly as written when it
// holds a reference that cannot be resolved. None without such attribute.
std::optional<std::string> xml_attr_value(const XmlEvent& element, std::string_view name);

// The same for attribute text as the reader hands it out.
std::optional<std::string> xml_attr_value(std::string_view attributes, std::string_view name);

}  // namespace quendral
