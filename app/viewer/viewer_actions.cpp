/*
 * Fills two hooks of the shell: one gets view_file_in_viewer as it is, the other a lambda that
 * passes both paths on and moves the label along.
 */
#include "app/viewer/viewer_actions.h"

#include <utility>

#include "app/shell/modal.h"
#include "app/shell/view_edit.h"
#include "app/viewer/view_file.h"
#include "app/viewer/viewer_screen.h"

namespace quendral {

void add_viewer_actions() {
  view_file_hook.install(view_file_in_viewer);
  view_converted_text_hook.install([](App& app, const std::filesystem::path& text_path,
                                      const std::filesystem::path& source_path, std::string label) {
    view_with_original_hint(app, text_path, source_path, std::move(label));
  });
}

}  // namespace quendral
