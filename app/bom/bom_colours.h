#pragma once
// The fixed colours and words of ratings in the bill view.

#include <string>

#include "app/term/style.h"
#include "core/bom/policy_catalog.h"
#include "core/config/theme.h"

namespace quendral {

// A status's dot colour; `light` is the darker grey of a light background.
term::Color status_colour(bom::PolicyStatus status, bool light);
// The look of a status word on the theme's dialog background.
term::Style status_style(bom::PolicyStatus status, const Theme& theme);
// Whether the dialog background is a light RGB colour.
bool light_dialog(const Theme& theme);
// "Broken", "Quantum-safe" …
std::string status_label(bom::PolicyStatus status);

}  // namespace quendral
