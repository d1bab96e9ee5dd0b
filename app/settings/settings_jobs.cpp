/*
 * Runs the Settings screen's slow work on jobs and brings the answers back to the screen. A start
 * function sets a running flag, gives the job body its own copies of what it needs and starts it;
 * the body sends events, and the job's handler looks the screen up again, clears the flag and
 * stores the result. Image and disk jobs may be started over a running one and are told apart by a
 * generation counter, while the step, check and engine jobs return at once if their flag is set.
 * The remaining functions turn tool and disk reports into the screen's rows and entries.
 */
#include "app/settings/settings_jobs.h"

#include <memory>
#include <set>
#include <utility>

#include "app/settings/container_image_state.h"
#include "app/settings/engine_actions.h"
#include "app/settings/engine_test_job.h"
#include "app/settings/settings_helper_view.h"
#include "app/shell/app_services.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/space/disk_clearing.h"
#include "core/space/disk_use.h"
#include "core/tools/container_images.h"
#include "core/tools/image_reference.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// `generation` is the screen's image_generation at the start of the job; the handler compares the
// two to recognise an outdated answer.
struct ImageJobEvent {
  std::uint64_t generation = 0;
  ImagePullOutcome pulls;
  std::vector<ToolKindRow> kinds;
};
bool is_final_event(const ImageJobEvent&) { return true; }

// The one answer of a body whose subsystem this build does not carry yet.
struct NotBuiltEvent {
  std::uint64_t generation = 0;
  std::string what;
};
bool is_final_event(const NotBuiltEvent&) { return true; }

constexpr JobTraits kSettingsJobTraits{.ends_unseen = true};

std::string not_available(const std::string& what) { return tr("tui.not_yet", {{"action", what}}); }

// The separator depends on what was written so far, not on the position: {"", "a"} gives "a",
// while an empty part in the middle leaves two separators in a row.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(between)) + part;
  return out;
}

class ImageJob final : public ChannelJob<ImageJobEvent> {
 public:
  ImageJob() : ChannelJob(kSettingsJobTraits, tr("ptools.title")) {}

 protected:
  void on_final(App& app, ImageJobEvent event) override {
    SettingsScreen* screen = open_settings_record(app);
    // The screen may be closed by now, or a newer job may have raised the counter. If jobs 1 and 2
    // were started, answer 1 is dropped here before image_job is touched, so the screen still
    // shows job 2 as running.
    if (!screen || event.generation != screen->image_generation) return;
    screen->image_job = false;
    // The rows are replaced whether or not the pulls worked, since the tools were described again
    // in either case.
    screen->tool_rows = preview_tool_rows(event.kinds, app.looks().config);
    std::vector<std::string> failures;
    for (const Message& failure : event.pulls.failures) failures.push_back(render(failure));
    // Failures win over successes: if one image came and another did not, only the failure is
    // told. With neither, as when the job only described the tools, the present message stays.
    if (!failures.empty()) {
      screen->message = joined(failures, " \u00b7 ");
      screen->message_is_error = true;
    } else if (!event.pulls.pulled.empty()) {
      screen->message = tr("ptools.pulled", {{"images", joined(event.pulls.pulled, ", ")}});
      screen->message_is_error = false;
    }
  }
  // Clears only the running flag; the rows and the message keep what they had.
  void lost(App& app) override {
    if (SettingsScreen* screen = open_settings_record(app)) screen->image_job = false;
  }
};

// The engine test's one answer.
struct EngineTestEvent {
  EngineTestOutcome outcome;
};
bool is_final_event(const EngineTestEvent&) { return true; }

class EngineTestJob final : public ChannelJob<EngineTestEvent> {
 public:
  EngineTestJob() : ChannelJob(kSettingsJobTraits, tr("chess.engine_test")) {}

 protected:
  void on_final(App& app, EngineTestEvent event) override {
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    // The flag is cleared on failure as well as success, because start_engine_job refuses to start
    // while it is set.
    screen->engine_job = false;
    if (event.outcome.failed) {
      screen->message = event.outcome.text;
      screen->message_is_error = true;
    } else {
      // This and the message below need the outcome intact, so they come before the move into
      // screen->engine_test. An engine that gave no name is announced by the outcome's text.
      configured_engine_options(event.outcome, app.looks().config.chess.engines);
      screen->message =
          tr("chess.engine_tested", {{"name", event.outcome.name.empty() ? event.outcome.text : event.outcome.name}});
      screen->message_is_error = false;
    }
    // A failed outcome is stored too, replacing the result of an earlier test.
    screen->engine_test = std::move(event.outcome);
  }
  void lost(App& app) override {
    if (SettingsScreen* screen = open_settings_record(app)) screen->engine_job = false;
  }
};

// The disk measure: the list without the container images first, as soon
// as the folders are measured, then the whole list, which replaces it once
// the container runtime has answered.
struct DiskMeasured {
  std::uint64_t generation = 0;
  bool with_images = false;
  std::vector<DiskEntry> entries;
};
// The first of the two lists goes to on_event and leaves the job open; the list with images goes
// to on_final.
bool is_final_event(const DiskMeasured& measured) { return measured.with_images; }

class DiskJob final : public ChannelJob<DiskMeasured> {
 public:
  DiskJob() : ChannelJob(JobTraits{.drains = true, .ends_unseen = true}, tr("disk.title")) {}

 protected:
  void on_event(App& app, DiskMeasured measured) override { take(app, std::move(measured)); }
  void on_final(App& app, DiskMeasured measured) override { take(app, std::move(measured)); }
  void lost(App& app) override {
    if (SettingsScreen* screen = open_settings_record(app)) screen->disk_job = false;
  }

 private:
  // Both lists are applied the same way, except that the first leaves disk_job set, so the screen
  // can show folder sizes while the images are still being measured.
  static void take(App& app, DiskMeasured measured) {
    SettingsScreen* screen = open_settings_record(app);
    // A measure started later has raised the counter; without this check, a slow older list could
    // overwrite the newer one.
    if (!screen || measured.generation != screen->disk_generation) return;
    if (measured.with_images) screen->disk_job = false;
    // The worded entries are made before the report is moved away on the next line. Both lists
    // keep the same order and length, one entry for each report entry.
    screen->disk_entries = disk_use_entries(measured.entries);
    screen->disk_report = std::make_shared<const std::vector<DiskEntry>>(std::move(measured.entries));
  }
};

// The jobs whose bodies wait for subsystems not in this build yet: each
// answers with its one event, which says so.
enum class PendingWork : std::uint8_t { step, check };

class PendingWorkJob final : public ChannelJob<NotBuiltEvent> {
 public:
  explicit PendingWorkJob(PendingWork work) : ChannelJob(kSettingsJobTraits, std::string()), work_(work) {}

 protected:
  void on_final(App& app, NotBuiltEvent event) override {
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    // The step's answer goes to step_note, which the hint panel shows on the ask status line, and
    // returns before the general message. The check's answer has no such place and uses the
    // message.
    switch (work_) {
      case PendingWork::step:
        screen->step_job = false;
        screen->step_note = not_available(event.what);
        screen->step_note_is_error = true;
        return;
      case PendingWork::check: screen->check_job = false; break;
    }
    screen->message = not_available(event.what);
    screen->message_is_error = true;
  }
  void lost(App& app) override {
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    switch (work_) {
      case PendingWork::step: screen->step_job = false; break;
      case PendingWork::check: screen->check_job = false; break;
    }
  }

 private:
  PendingWork work_;
};

// The body does no work: it sends its one event at once. `what` is the action's name already in
// the UI language, which the handler puts into the "not yet" sentence.
void start_pending(SettingsScreen& screen, App& app, PendingWork work, std::uint64_t generation, std::string what) {
  app.jobs().start(
      std::make_unique<PendingWorkJob>(work),
      [generation, what = std::move(what)](Sender<NotBuiltEvent> sender) {
        sender.send(NotBuiltEvent{generation, what});
      },
      &screen.jobs());
}

}  // namespace

// Gives null when no modal is open or the open one is another screen. Handlers call this for each
// event instead of keeping a pointer, since the screen can be closed while a job runs.
SettingsScreen* open_settings_record(App& app) {
  std::optional<Modal>& slot = app.screens().modal;
  return slot ? slot->as<SettingsScreen>() : nullptr;
}

ImagePulling system_image_pulling(const PreviewConfig& config) {
  ImagePulling pulling;
  // The setting is captured by value, so the returned functions can outlive `config`.
  pulling.runtime = [setting = config.container]() -> std::optional<fs::path> {
    if (auto runtime = find_container_runtime(setting)) return runtime->path;
    return std::nullopt;
  };
  pulling.pull = [](const fs::path& runtime, const std::string& reference) {
    return pull_container_image(runtime, reference, StopFlag());
  };
  return pulling;
}

// Each image ends up in exactly one of the two lists, and a failed pull does not stop the ones
// after it.
ImagePullOutcome image_pull_job(const std::vector<std::string>& images, const ImagePulling& pulling) {
  ImagePullOutcome outcome;
  // Returns before the runtime is looked for, so a job that only describes the tools reports no
  // missing runtime.
  if (images.empty()) return outcome;
  const std::optional<fs::path> runtime = pulling.runtime();
  for (const std::string& image : images) {
    if (!runtime) {
      outcome.failures.push_back(no_runtime_message());
      continue;
    }
    // The pull gets the reference as it was given; only the name listed for the message is
    // shortened by image_ref_without_digest.
    if (Status pulled = pulling.pull(*runtime, image); pulled.ok())
      outcome.pulled.push_back(std::string(image_ref_without_digest(image)));
    else
      outcome.failures.push_back(Message::as_is(render(pulled.error())));
  }
  return outcome;
}

std::vector<SettingsRow> preview_tool_rows(const std::vector<ToolKindRow>& kinds, const Config& config) {
  std::vector<SettingsRow> rows;
  for (const ToolKindRow& kind : kinds) {
    SettingsRow row;
    row.kind = RowKind::PreviewTool;
    row.id = kind.kind_id;
    row.title = render(kind.label);
    row.value = render(kind.uses);
    std::vector<std::string> hint;
    std::vector<std::string> installed;
    // Programs without a path count as not installed and are left out. One that is found appears
    // as name and version, or as the bare name when the version is unknown.
    for (const ProgramProbe& program : kind.programs)
      if (program.path) installed.push_back(program.version ? program.name + " " + *program.version : program.name);
    hint.push_back(installed.empty() ? tr("ptools.installed_none")
                                     : tr("ptools.installed", {{"programs", joined(installed, ", ")}}));
    for (const ImageEntry& image : kind.images) {
      // An empty image means that none is set for this engine, so the hint names the engine's key
      // instead of an image and its state.
      if (image.image.empty()) {
        hint.push_back(tr("ptools.container_none", {{"key", image.engine}}));
        continue;
      }
      hint.push_back(tr("ptools.container", {{"image", std::string(image_ref_without_digest(image.image))},
                                             {"state", container_image_state(image)}}));
    }
    if (kind.install_line) hint.push_back(tr("install.with") + " " + *kind.install_line);
    if (!kind.extensions.empty()) hint.push_back(kind.extensions);
    row.hint = joined(hint, " \u00b7 ");
    row.flag = kind.nothing_used;
    // For these rows `size` is a yes or no mark, 1 when the kind has an image, and not a number of
    // bytes.
    row.size = kind.has_image ? 1 : 0;
    // The row keeps its own shared copy, because `kinds` belongs to the job's event and ends with
    // it.
    row.tool = std::make_shared<const ToolKindRow>(kind);
    (void)config;
    rows.push_back(std::move(row));
  }
  return rows;
}

void start_image_job(SettingsScreen& screen, App& app, std::vector<std::string> images) {
  // Raising the counter is what makes the answer of a job still running outdated, so there is no
  // check of image_job here.
  const std::uint64_t generation = ++screen.image_generation;
  screen.image_job = true;
  PreviewConfig preview = app.looks().config.preview;
  app.jobs().start(
      std::make_unique<ImageJob>(),
      [generation, images = std::move(images), preview = std::move(preview)](Sender<ImageJobEvent> sender) {
        ImageJobEvent event;
        event.generation = generation;
        // Pulling comes before describing, so that the new rows show the images that have just
        // arrived.
        event.pulls = image_pull_job(images, system_image_pulling(preview));
        event.kinds = describe_preview_tools(preview);
        sender.send(std::move(event));
      },
      &screen.jobs());
}

std::vector<DiskUseEntry> disk_use_entries(const std::vector<DiskEntry>& report) {
  std::vector<DiskUseEntry> out;
  std::set<std::string> taken;
  for (const DiskEntry& entry : report) {
    DiskUseEntry worded;
    // Every folder of made-outside.txt is a "tectonic" of its own: the
    // later ones are told apart by their folder.
    worded.id = disk_entry_name(entry);
    // With folders /a and /b both named "tectonic", the first keeps "tectonic" and the second
    // becomes "tectonic /b". The order of the report therefore decides which one keeps the short
    // name.
    if (taken.contains(worded.id) && !entry.paths.empty()) worded.id += " " + entry.paths.front().string();
    taken.insert(worded.id);
    worded.name = entry.label;
    worded.what = render(entry.what);
    worded.cost = render(entry.cost);
    worded.paths = entry.paths;
    worded.size = entry.size;
    worded.rebuildable = entry.rebuildable;
    worded.in_use = entry.in_use;
    switch (entry.kind) {
      case DiskEntryKind::own: worded.place = DiskUseEntry::Place::own; break;
      case DiskEntryKind::model: worded.place = DiskUseEntry::Place::model; break;
      case DiskEntryKind::outside: worded.place = DiskUseEntry::Place::outside; break;
    }
    out.push_back(std::move(worded));
  }
  return out;
}

void start_disk_job(SettingsScreen& screen, App& app) {
  // As with images, a new start outdates the running measure instead of waiting for it. The
  // configuration and the loaded models are captured here, before the body runs, so the body does
  // not need the App.
  const std::uint64_t generation = ++screen.disk_generation;
  screen.disk_job = true;
  app.jobs().start(
      std::make_unique<DiskJob>(),
      [generation, config = app.looks().config,
       loaded = loaded_models_of(kept_helper_status(app))](Sender<DiskMeasured> sender) {
        // The report is made twice: once without images, to have something to show early, then
        // complete. The second must be sent last, as it ends the job.
        sender.send(DiskMeasured{generation, false, disk_use_report(config, loaded, false)});
        sender.send(DiskMeasured{generation, true, disk_use_report(config, loaded, true)});
      },
      &screen.jobs());
}

void start_step_job(SettingsScreen& screen, App& app) {
  // The flag is the only guard against a second start, so both the answer and the loss of the job
  // must clear it.
  if (screen.step_job) return;
  screen.step_job = true;
  // Replaces the previous answer right away, so an old error is not read as the result of this
  // run.
  screen.step_note = tr("common.loading");
  screen.step_note_is_error = false;
  start_pending(screen, app, PendingWork::step, 0, tr("settings.step.try_it"));
}

void start_check_job(SettingsScreen& screen, App& app) {
  if (screen.check_job) return;
  screen.check_job = true;
  start_pending(screen, app, PendingWork::check, 0, tr("settings.step.bench"));
}

void start_engine_job(SettingsScreen& screen, App& app) {
  if (screen.engine_job) return;
  screen.engine_job = true;
  screen.message = tr("chess.engine_testing");
  screen.message_is_error = false;
  // A test function set in the app's services takes precedence; engine_test_job is used when none
  // is set.
  std::function<EngineTestOutcome(const Config&)> body = app.services().engine_test;
  if (!body) body = engine_test_job;
  // The program's end waits for it to end the engine it runs.
  app.jobs().start_awaited(
      std::make_unique<EngineTestJob>(),
      [body = std::move(body), config = app.looks().config](Sender<EngineTestEvent> sender) {
        sender.send(EngineTestEvent{body(config)});
      },
      &screen.jobs());
}

}  // namespace quendral
