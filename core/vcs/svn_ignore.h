#pragma once
// The "svn:ignore" patterns of a node's properties, as Subversion stores
// them in wc.db: a list of atoms, plain or length-prefixed, taken in pairs
// of name and value.

#include <string>
#include <string_view>
#include <vector>

namespace quendral::vcs {

// One pattern per non-empty trimmed line of the svn:ignore value; none when
// the property is absent.
std::vector<std::string> svn_ignore_patterns(std::string_view properties);

}  // namespace quendral::vcs
