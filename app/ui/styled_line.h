#pragma once
// A line of text in pieces, each with the theme role it is drawn in: what
// the viewer's and the editor's highlighting make and the text cells draw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// A piece of a line with the theme role it is drawn in (none: the view's
// own text colours). The pieces of a line joined give the line.
struct StyledSegment {
  std::optional<std::string_view> role;  // a static role name ("hidden", "git_added" …)
  std::string text;
  bool operator==(const StyledSegment&) const = default;
};
using StyledLine = std::vector<StyledSegment>;

}  // namespace quendral
