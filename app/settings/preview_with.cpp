/*
 * Offers a menu of the tools that can preview the kind of file under the panel's cursor.
 * preview_tools_choice derives the kind from the entry's name and starts a job, which describes
 * that kind's programs and images away from the run loop. When the description arrives, the job's
 * final handler turns it into a menu. Choosing one of the tool rows calls
 * save_preview_tool_choice, which writes the config file and puts the returned configuration in
 * force. Messages go to the status line.
 */
#include "app/settings/preview_with.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/clipboard.h"
#include "app/commands/screen_actions.h"
#include "app/dialogs/menu.h"
#include "app/settings/choice_label.h"
#include "app/settings/container_image_state.h"
#include "app/settings/settings_actions.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/tools/image_reference.h"
#include "core/tools/preview_tools.h"
#include "core/tools/tool_kinds.h"

namespace quendral {
namespace {

// The description of the kind under the cursor, made on the job: asking
// the programs for their versions and the runtime for the image's size
// may take seconds.
struct PreviewKindDescribed {
  // Empty when the kind was not found or could not be described; no menu opens then.
  std::optional<ToolKindRow> kind;
};
// One description is sent for each job, so it is the final event.
inline bool is_final_event(const PreviewKindDescribed&) { return true; }

struct PreviewChoice {
  std::string label;  // empty: not offered
  std::string value;
};

// Joins the programs that have a path, with the version where one is known, as in "name 1.2,
// other". The result is empty when none is installed.
std::string installed_programs(const ToolKindRow& kind) {
  std::string out;
  for (const ProgramProbe& program : kind.programs) {
    if (!program.path) continue;
    if (!out.empty()) out += ", ";
    out += program.version ? program.name + " " + *program.version : program.name;
  }
  return out;
}

// Tests the paths rather than the text above, since it decides whether the install line is
// offered.
bool anything_installed(const ToolKindRow& kind) {
  for (const ProgramProbe& program : kind.programs)
    if (program.path) return true;
  return false;
}

// The kind's image, when [preview.images] names one for one of its tools.
const ImageEntry* kind_image(const ToolKindRow& kind) {
  // The first entry with a reference wins. The pointer leads into `kind`, so it must not outlive
  // it.
  for (const ImageEntry& image : kind.images)
    if (!image.image.empty()) return &image;
  return nullptr;
}

// The four choices in their order; the container's label is empty without
// an image.
std::vector<PreviewChoice> preview_choices(const ToolKindRow& kind, std::string_view prefer) {
  std::vector<PreviewChoice> choices;
  // The empty value stands for the default, and the label shows what the general preference
  // currently is.
  choices.push_back({tr("ptools.choice.default", {{"value", choice_label("preview_prefer", prefer)}}), ""});
  std::string local = installed_programs(kind);
  // With nothing installed the row stays on offer and names the first program as missing, so
  // "local" can be chosen before the program is there.
  if (local.empty() && !kind.programs.empty())
    local = tr("convert.not_installed", {{"program", kind.programs.front().name}});
  choices.push_back({tr("ptools.choice.local") + ": " + local, "local"});
  std::string container;
  if (const ImageEntry* image = kind_image(kind))
    container = tr("ptools.choice.container") + ": " + std::string(image_ref_without_digest(image->image)) + " (" +
                container_image_state(*image) + ")";
  choices.push_back({std::move(container), "container"});
  choices.push_back({tr("ptools.choice.off"), "off"});
  return choices;
}

// The menu's rows: the choices offered, keyed "1", "2", … by their count,
// the current one marked; the install line to copy when nothing is
// installed; the way to the Preview tools of the Settings screen.
std::vector<modal::MenuEntry> preview_choice_entries(const ToolKindRow& kind, std::string_view prefer) {
  std::vector<modal::MenuEntry> entries;
  for (PreviewChoice& choice : preview_choices(kind, prefer)) {
    // The container row is dropped here when the kind has no image.
    if (choice.label.empty()) continue;
    modal::MenuEntry entry;
    // Counted from the rows already added, so the keys have no gap: without an image, default,
    // local and off get 1, 2 and 3, and with one off becomes 4.
    entry.key = std::to_string(entries.size() + 1);
    entry.label = std::move(choice.label);
    // The value is compared, not the label, which is translated and carries versions and image
    // state.
    if (choice.value == kind.choice) entry.label += " · " + tr("ptools.current");
    // Captures copies: the description that `kind` refers to is gone by the time the user chooses
    // a row.
    entry.on_choose = [id = kind.kind_id, value = choice.value](App& app) { save_preview_tool_choice(app, id, value); };
    entries.push_back(std::move(entry));
  }
  // Both conditions are needed: a kind with one of its programs installed gets no copy row, nor
  // does one without an install line.
  if (!anything_installed(kind) && kind.install_line) {
    modal::MenuEntry copy;
    copy.key = "c";
    copy.label = tr("ptools.menu_copy", {{"line", *kind.install_line}});
    copy.on_choose = [line = *kind.install_line](App& app) {
      copy_to_clipboard(line);
      app.input().status_line = tr("guide.copied", {{"command", line}});
    };
    entries.push_back(std::move(copy));
  }
  modal::MenuEntry settings;
  settings.key = "s";
  settings.label = tr("ptools.menu_settings");
  settings.on_choose = [](App& app) { open_settings_screen(app, "preview_tools"); };
  entries.push_back(std::move(settings));
  return entries;
}

modal::Menu preview_tools_menu(const ToolKindRow& kind, std::string_view prefer) {
  modal::Menu menu;
  menu.title = action_label(Action::PreviewWith) + " " + render(kind.label);
  menu.entries = preview_choice_entries(kind, prefer);
  menu.feature = "preview_tools";
  menu.hot_keys = true;
  return menu;
}

// Holds the place of the running description, so that preview_tools_choice can find it and not
// start another.
class PreviewKindDescription final : public ChannelJob<PreviewKindDescribed> {
 public:
  PreviewKindDescription() : ChannelJob(JobTraits{}, action_label(Action::PreviewWith)) {}

 protected:
  void on_final(App& app, PreviewKindDescribed described) override {
    // A dialog the user opened while the tools were looked at stays.
    if (!described.kind || app.screens().modal) return;
    // The preference is read now, while the description was made from the settings copied at the
    // start. A change of preference in between therefore shows in the menu.
    app.screens().modal.emplace(preview_tools_menu(*described.kind, app.looks().config.preview.prefer));
  }
};

}  // namespace

void preview_tools_choice(App& app) {
  // Pressing the key again while the tools are being looked at does nothing.
  if (app.jobs().find<PreviewKindDescription>()) return;
  const PanelEntry* entry = app.panels().active_panel().current();
  std::optional<std::string_view> kind;
  // Folders, the parent row and an empty panel leave `kind` unset, and so end in the same message
  // as a file whose name matches no kind.
  if (entry && !entry->is_dir && !entry->is_parent_row()) kind = preview_tool_kind_of(entry->name.str());
  if (!kind) {
    app.input().status_line = tr("ptools.none_here");
    return;
  }
  // The id and the preview settings are copied into the job, so it does not depend on the panel's
  // entry or on the running configuration, both of which may change meanwhile.
  app.jobs().start(std::make_unique<PreviewKindDescription>(),
                   [id = std::string(*kind), preview = app.looks().config.preview](Sender<PreviewKindDescribed> sender) {
                     // Sent whether or not it gets filled, so that the job ends with its final
                     // event in either case.
                     PreviewKindDescribed described;
                     if (const ToolKind* found = find_tool_kind(id)) {
                       // A list of one keeps the description to this kind, so the other kinds'
                       // programs are not asked for their versions.
                       const ToolKind* const kinds[] = {found};
                       std::vector<ToolKindRow> rows = describe_preview_tools(preview, kinds);
                       if (!rows.empty()) described.kind = std::move(rows.back());
                     }
                     sender.send(std::move(described));
                   });
}

// Sets the given choice directly instead of stepping through the cycle, and "" goes back to the
// default. A missing config folder or a failed write leaves the running configuration as it was.
void save_preview_tool_choice(App& app, std::string_view kind, std::string_view choice) {
  const std::optional<std::filesystem::path> path = config_file_path();
  if (!path) {
    app.input().status_line = tr("err.no_config_folder");
    return;
  }
  Result<Config> saved = set_preview_tool_setting(*path, kind, choice);
  if (!saved) {
    app.input().status_line = render(saved.error());
    return;
  }
  // Takes the configuration that the write returned, so the running one matches what was saved.
  apply_running_config(app, std::move(saved).value());
  app.input().status_line = tr("settings.saved", {{"path", path->string()}});
}

// Until this has run, the PreviewWith action is not tied to preview_tools_choice by this code.
void add_preview_with_action() { add_action_handler(Action::PreviewWith, &preview_tools_choice); }

}  // namespace quendral
