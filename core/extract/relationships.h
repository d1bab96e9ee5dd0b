#pragma once
// The relationship lists of Office Open XML packages: which part points to
// which, as the relationships parts in the "_rels/" folders hold it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/xml_pull_reader.h"

namespace quendral {

// The most entries one relationships part gives.
inline constexpr std::size_t RELATIONSHIP_LIMIT = 1024;

struct Relationship {
  std::string Id;      // as written; empty when missing
  std::string Type;    // the relationship type URI; empty when missing
  std::string Target;  // the target part's path in the package, resolved
};

// The relationships of one part's bytes (read whole by the caller), with
// relative targets resolved against `base_folder` (the folder of the part
// they belong to, with its trailing "/"; empty for the package root). A
// part that breaks off gives the entries read before the break.
std::vector<Relationship> read_relationships(std::string_view part, std::string_view base_folder);

// The walk's handler for one Start or Empty element; whether the walk goes
// on (while fewer than RELATIONSHIP_LIMIT entries are held).
bool relationship_element(std::string_view base_folder, std::vector<Relationship>& list, const XmlEvent& element);

}  // namespace quendral
