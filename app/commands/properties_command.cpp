#include "app/commands/properties_command.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/properties_dialog.h"
#include "app/shell/jobs.h"
#include "app/shell/properties_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "core/fs/split_volume.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace {

// The number of the newest request; only its result is shown.
std::uint64_t newest_properties_request = 0;

class PropertiesRun final : public ChannelJob<PropertiesEvent> {
 public:
  PropertiesRun() : ChannelJob(JobTraits{}, tr("action.properties")), request_(++newest_properties_request) {}

 protected:
  void on_final(App& app, PropertiesEvent event) override {
    if (request_ == newest_properties_request) show_properties_result(app, std::move(event));
  }
  void lost(App& app) override {
    if (request_ == newest_properties_request) ChannelJob::lost(app);
  }

 private:
  std::uint64_t request_;
};

bool readable_on_disk(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The refusal text, or none when the item can be looked at: places listed
// by programs (a history, a package's list, a folder's snapshots) hold no
// item of their own, and the rows of a snapshots list stand for whole
// snapshots.
std::optional<std::string> properties_refusal(const std::filesystem::path& item, const std::filesystem::path& folder) {
  const bool refused = is_virtual_place(item) ||
                       (is_virtual_place(folder) && classify_place(folder) == PlaceClass::Snapshot) ||
                       !readable_on_disk(item);
  if (!refused) return std::nullopt;
  if (auto part = split_volume_base(item.filename().native()))
    return tr("facts.part") + ": " +
           tr("facts.part_of", {{"n", std::to_string(part->number)}, {"first", part->first}});
  return tr("tui.props_not_here");
}

}  // namespace

void properties_command(App& app) {
  const Panel& panel = app.panels().active_panel();
  // Two marked items or more are described together; one marked item is
  // described as the item under the cursor is.
  std::vector<std::filesystem::path> marked;
  if (!panel.marks.empty()) marked = selected_paths(panel);
  if (marked.size() > 1) {
    // Marks are made in one listing: its first item tells of them all.
    if (is_virtual_place(marked.front()) || is_virtual_place(panel.path)) {
      app.input().status_line = tr("tui.props_not_here");
      return;
    }
    app.input().status_line = tr("app.reading_properties");
    app.jobs().start(std::make_unique<PropertiesRun>(),
                     [folder = panel.path, marked = std::move(marked)](Sender<PropertiesEvent> sender) mutable {
                       selection_properties_job(std::move(sender), std::move(folder), std::move(marked));
                     });
    return;
  }
  const PanelEntry* entry = panel.current();
  std::filesystem::path item = marked.size() == 1                            ? marked.front()
                               : entry == nullptr || entry->is_parent_row() ? panel.path
                                                                            : std::filesystem::path(entry->path());
  if (auto refusal = properties_refusal(item, panel.path)) {
    app.input().status_line = std::move(*refusal);
    return;
  }
  app.input().status_line = tr("app.reading_properties");
  app.jobs().start(std::make_unique<PropertiesRun>(),
                   [item = std::move(item), preview = app.looks().config.preview](Sender<PropertiesEvent> sender) mutable {
                     properties_job(std::move(sender), std::move(item), preview);
                   });
}

}  // namespace quendral
