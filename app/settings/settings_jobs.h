#pragma once
// The Settings screen's background work, each on a job of the screen's own
// (so that closing the screen ends it unheard): the image job pulls the
// images it is given and describes the preview tools again; the disk job
// measures what the program keeps on disk; Try it, Measure speed and the
// engine test. A new image or disk job replaces a running one (the older
// result is never applied); the other three do not start while one of
// their kind runs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/preview_config.h"
#include "core/space/disk_use.h"
#include "core/tools/preview_tools.h"

namespace quendral {

struct ImagePullOutcome {
  std::vector<Message> failures;  // one per image that did not come
  std::vector<std::string> pulled;
};

// What the image job needs of the machine; a test hands in its own.
struct ImagePulling {
  std::function<std::optional<std::filesystem::path>()> runtime;
  std::function<Status(const std::filesystem::path& runtime, const std::string& reference)> pull;
};
ImagePulling system_image_pulling(const PreviewConfig& config);

// Pulls each image in turn; without a runtime every image fails with
// "Neither podman nor docker is installed".
ImagePullOutcome image_pull_job(const std::vector<std::string>& images, const ImagePulling& pulling);

// The PreviewTool rows of the described kinds, texts in the UI language.
std::vector<SettingsRow> preview_tool_rows(const std::vector<ToolKindRow>& kinds, const Config& config);

// The rows' entries of a disk-use report, texts in the UI language, each
// with a name of its own to be cleared by.
std::vector<DiskUseEntry> disk_use_entries(const std::vector<DiskEntry>& report);

// Starts the jobs. `images` empty: only describe the tools again. The disk
// job shows the list without the container images as soon as the folders
// are measured, then the whole list.
void start_image_job(SettingsScreen& screen, App& app, std::vector<std::string> images);
void start_disk_job(SettingsScreen& screen, App& app);
void start_step_job(SettingsScreen& screen, App& app);
void start_check_job(SettingsScreen& screen, App& app);
void start_engine_job(SettingsScreen& screen, App& app);

// The screen of the App's slot when it is the Settings screen.
SettingsScreen* open_settings_record(App& app);

}  // namespace quendral
