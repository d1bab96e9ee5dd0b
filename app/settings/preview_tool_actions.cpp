/*
 * Carries out the keys pressed on a preview-tool row of the Settings screen. Stepping the choice
 * writes the config file, puts the result in force and starts the image job; pulling hands that
 * same job the references to fetch. Removing images talks to the container runtime directly and
 * then starts the job with no references, to describe the tools again. Results and errors are
 * reported through the screen's message.
 */
#include "app/settings/preview_tool_actions.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/commands/clipboard.h"
#include "app/settings/settings_jobs.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/looks.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/tools/container_images.h"
#include "core/tools/image_reference.h"
#include "core/tools/preview_tools.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace {

// The kinds whose tools are switched by settings of their own.
bool choice_changeable(std::string_view kind) { return kind != "other" && kind != "drawio" && kind != "viruses"; }

}  // namespace

// With an image the order is "", "local", "container", "off"; without one "container" is left out.
// From "off" in the longer cycle the index is (3 + 1) % 4 = 0, which is the default again.
std::string next_tool_choice(const std::string& current, bool has_image) {
  std::vector<std::string> cycle{"", "local"};
  if (has_image) cycle.push_back("container");
  cycle.push_back("off");
  for (std::size_t i = 0; i < cycle.size(); ++i)
    if (cycle[i] == current) return cycle[(i + 1) % cycle.size()];
  // The second entry is "local" in both cycles, so a stale or unknown choice still lands on a
  // valid one.
  return cycle[1];
}

void step_preview_tool(App& app, SettingsScreen& screen, const SettingsRow& row) {
  // Both the described row and the list of kinds above must allow the change; either one alone can
  // refuse it.
  if (!row.tool || !row.tool->choice_changeable || !choice_changeable(row.id)) return;
  if (!screen.config_path) {
    screen.message = tr("err.no_config_folder");
    screen.message_is_error = true;
    return;
  }
  // The running configuration, not the description, holds the choice made
  // last: the description comes back on a job.
  const std::map<std::string, std::string>& tools = app.looks().config.preview.tools;
  // A kind with no entry in the map counts as "", the default, so its next step is "local".
  const auto chosen = tools.find(row.id);
  const std::string current = chosen == tools.end() ? std::string() : chosen->second;
  Result<Config> saved = set_preview_tool_setting(*screen.config_path, row.id, next_tool_choice(current, row.tool->has_image));
  if (!saved) {
    screen.message = render(saved.error());
    screen.message_is_error = true;
    return;
  }
  // The new configuration goes in before the job below starts. A second quick Enter then steps on
  // from this choice, even if the description has not come back yet.
  apply_running_config(app, std::move(*saved));
  screen.message = tr("settings.saved", {{"path", screen.config_path->string()}});
  screen.message_is_error = false;
  start_image_job(screen, app, {});
}

// True means that the key was used, even when all it did was show a message.
bool preview_tool_key(App& app, SettingsScreen& screen, const SettingsRow& row, char32_t c) {
  if (!row.tool) return false;
  const ToolKindRow& kind = *row.tool;
  if (c == U'p' || c == U'P') {
    const std::vector<std::string> refs = tool_image_refs(kind.images);
    if (refs.empty()) {
      // Names the key the user would have to set: the first image entry's engine, or the row's own
      // id when the kind has no image entries at all.
      const std::string key = kind.images.empty() ? row.id : kind.images.front().engine;
      screen.message = tr("ptools.container_none", {{"key", key}});
      screen.message_is_error = false;
      return true;
    }
    std::string shown;
    // The digest is cut off for the message only; the job gets the full references.
    for (const std::string& ref : refs) shown += (shown.empty() ? "" : ", ") + std::string(image_ref_without_digest(ref));
    screen.message = tr("convert.pulling", {{"image", shown}});
    screen.message_is_error = false;
    start_image_job(screen, app, refs);
    return true;
  }
  if (c == U'c' || c == U'C') {
    if (kind.install_line) {
      copy_to_clipboard(*kind.install_line);
      screen.message = tr("guide.copied", {{"command", *kind.install_line}});
    } else {
      screen.message = tr("install.get", {{"program", kind.programs.empty() ? std::string() : kind.programs.front().name}});
    }
    screen.message_is_error = false;
    return true;
  }
  return false;
}

std::vector<std::string> tool_image_refs(const std::vector<ImageEntry>& images) {
  std::vector<std::string> refs;
  for (const ImageEntry& image : images)
    if (!image.image.empty()) refs.push_back(image.image);
  return refs;
}

// Goes through all the images even when one cannot be removed, and keeps the first error for the
// message.
void remove_tool_images(App& app, SettingsScreen& screen, const std::vector<ImageEntry>& images) {
  const std::optional<ContainerRuntime> runtime = find_container_runtime(app.looks().config.preview.container);
  if (!runtime) {
    screen.message = render(no_runtime_message());
    screen.message_is_error = true;
    return;
  }
  std::vector<std::string> removed;
  std::optional<std::string> first_error;
  for (const ImageEntry& image : images) {
    // An image without a pulled size is not on this machine, so the runtime is not asked to remove
    // it.
    if (image.image.empty() || !image.pulled_size) continue;
    if (Status gone = remove_container_image(runtime->path, image.image); gone.ok())
      removed.push_back(std::string(image_ref_without_digest(image.image)));
    else if (!first_error)
      first_error = render(gone.error());
  }
  // An error outranks the list of removals: if two images go and a third fails, the message shows
  // the third one's error.
  if (first_error) {
    screen.message = std::move(*first_error);
    screen.message_is_error = true;
  } else if (removed.empty()) {
    screen.message = tr("settings.image_not_pulled");
    screen.message_is_error = false;
  } else {
    std::string list;
    for (const std::string& ref : removed) list += (list.empty() ? "" : ", ") + ref;
    screen.message = tr("ptools.removed", {{"images", list}});
    screen.message_is_error = false;
  }
  // Started after failures too, since some images may have gone before the error.
  start_image_job(screen, app, {});
}

}  // namespace quendral
