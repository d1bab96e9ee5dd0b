#pragma once
// The whole configuration written as TOML text (what --dump-config prints).

#include <string>

#include "core/config/config.h"

namespace quendral {

// Every key of every table in the fixed order of config.toml. Left out only:
// an absent `glyph_set`, `editor`, `viewer` or `user_menu`, a theme's `crt`
// when false, empty colours and false `bold` of a role, and an unset `when`.
// Arrays of two or more elements are written one element per line.
std::string dump_config(const Config& config);

}  // namespace quendral
