#pragma once
// Facts about a file as labelled lines, in display order. A facts reader
// hands its list over whole; the Properties dialog and the file-facts view
// lay it out.

#include <string>
#include <vector>

namespace quendral {

struct FactLine {
  std::string label;  // in the UI language already; empty: continues the line above
  std::string value;  // display text, units included
};

// Each line as its label padded to the widest label (counted in code
// points), two spaces, its value and a line feed; empty for no lines.
std::string facts_text(const std::vector<FactLine>& lines);

}  // namespace quendral
