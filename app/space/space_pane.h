#pragma once
// The texts of the Space view that other code and its tests read as they
// are drawn.

#include <optional>
#include <string>

#include "core/space/space_tree.h"

namespace quendral {

// The path with the home folder written as "~" (and no trailing "/").
std::string home_tilde_path(const std::string& path);

// The label that fits `width` columns: the full text, else the short one,
// else the short one cut with "…"; none when that keeps fewer than 9
// characters.
std::optional<std::string> fit_label(const std::string& full, const std::optional<std::string>& shorter,
                                     std::size_t width);

// The status line's description of a node: its path, size and family.
std::string describe_node(const SpaceTree& tree, SpaceIndex node);

// A share of a folder as the By type list shows it ("<0.1%", "5.2%", "43%").
std::string share_text(double share);

}  // namespace quendral
