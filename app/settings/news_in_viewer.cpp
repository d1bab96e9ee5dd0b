// A news entry of the Overview shown in the viewer, from a text file in the
// process's own work folder of the cache.

#include "app/settings/row_actions.h"
#include "app/shell/modal.h"
#include "app/shell/view_edit.h"
#include "core/i18n/render.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"

namespace quendral {

std::string news_file_name(std::string_view version) {
  std::string name = "quendral-";
  for (char c : version)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') name += c;
  return name + ".txt";
}

RowActionOutcome show_news_in_viewer(App& app, SettingsScreen& screen, const NewsItem& entry) {
  Result<std::filesystem::path> folder = process_cache_dir("news", false);
  if (!folder) {
    screen.message = render(folder.error());
    screen.message_is_error = true;
    return RowActionOutcome::Stays;
  }
  const std::filesystem::path file = *folder / news_file_name(entry.title);
  const std::string text = "Quendral " + entry.title + "  " + entry.date + "\n\n" + entry.text + "\n";
  if (Status written = write_file_atomically(file, text, false); !written) {
    screen.message = render(written.error());
    screen.message_is_error = true;
    return RowActionOutcome::Stays;
  }
  // The viewer opens when its look at the file comes back, with the screen
  // standing in the slot then as the dialog it returns to.
  view_file_command(app, file);
  return RowActionOutcome::Stays;
}

}  // namespace quendral
