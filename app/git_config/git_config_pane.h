#pragma once
// Drawing the git configuration view: the title, the section headings and
// entries with their scope and origin, the selected entry, and the key and
// change lines below.

#include <string_view>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/config/theme.h"
#include "core/history/git_config_view.h"

namespace quendral {

void draw_git_config_view(term::Buffer& buffer, const Theme& theme, term::Rect area,
                          const history::GitConfigViewState& view, std::string_view title, std::string_view keys_line,
                          std::string_view change_line);

}  // namespace quendral
