/*
 * Filters the active panel's selection down to regular files whose path passes the caller's test,
 * and reports an empty result on the status line.
 */
#include "app/commands/selected_files.h"

#include <system_error>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace fs = std::filesystem;

std::vector<fs::path> selected_files_that(App& app, bool (*fits)(std::string_view), const char* refusal) {
  std::vector<fs::path> files;
  for (fs::path& p : selected_paths(app.panels().active_panel())) {
    std::error_code ec;
    // The cheap path tests run before the disk is asked, and a failed lookup leaves the file out
    // instead of throwing.
    if (p.has_filename() && p.filename() != ".." && fits(p.native()) && fs::is_regular_file(p, ec))
      files.push_back(std::move(p));
  }
  if (files.empty()) app.input().status_line = tr(refusal);
  return files;
}

}  // namespace quendral
