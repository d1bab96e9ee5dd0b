/*
 * The hook's function passes path and line on to open_editor_screen and drops its answer; errors
 * reach the status line.
 */
#include "app/editor/editor_actions.h"

#include "app/editor/editor_screen.h"
#include "app/shell/view_edit.h"

namespace quendral {

void add_editor_actions() {
  open_editor_hook.install([](App& app, const std::filesystem::path& path, std::optional<std::uint64_t> line) {
    open_editor_screen(app, path, line);
  });
}

}  // namespace quendral
