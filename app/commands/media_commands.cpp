/*
 * Converts selected files in three stages: a menu of operations, a planning job that prepares a
 * question, and the conversion job that the answer starts. Clip and resize first ask for a value
 * in a prompt and then join the same path through start_media_for_files. A kind number from 0 up
 * selects the action, message, feature name and file test from parallel tables. The running
 * conversion is found by its job type, so the menu command stops it instead of opening a second
 * menu.
 */
#include "app/commands/media_commands.h"

#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "app/commands/selected_files.h"
#include "app/commands/tool_job.h"
#include "app/commands/tool_question.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/prompt.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/data/media_conversion.h"
#include "core/data/media_question.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/pictures/media_probe.h"
#include "core/text/white_space.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// This table and those below are indexed by the same kind number, so a new kind needs its entry at
// the same position in each of them.
constexpr std::array<Action, kConversionKindCount> kKindActions = {
    Action::ConvertMedia, Action::EditPictures, Action::ConvertGeodata, Action::ExportModel, Action::ExportKicad};
constexpr std::array<const char*, kConversionKindCount> kNoneKeys = {"media.none_media", "media.none_pictures",
                                                                     "geo.none", "scad.none", "kicad.none"};
constexpr std::array<const char*, kConversionKindCount> kFeatures = {"convert_media", "edit_pictures", "geodata",
                                                                     "openscad", "kicad"};

// Fixes the kind at compile time, so that each test is a plain function pointer taking only a
// path.
template <std::uint8_t Kind>
bool kind_takes(std::string_view path) {
  return conversion_kind_accepts(Kind, path);
}
// One instance per kind is needed: a missing one would leave a null pointer that media_command
// hands on.
constexpr std::array<bool (*)(std::string_view), kConversionKindCount> kKindTests = {
    kind_takes<0>, kind_takes<1>, kind_takes<2>, kind_takes<3>, kind_takes<4>};

// The kind whose menu offers the operation: its action's key stops the job.
std::uint8_t kind_of(const ConversionOp& op) {
  // Compares only the operation's kind, not its values, so a clip with typed times still finds its
  // menu. The first kind offering it wins, and 0 is the fallback.
  for (std::uint8_t kind = 0; kind < kConversionKindCount; ++kind)
    for (const ConversionOp& offered : conversion_ops_for_kind(kind))
      if (offered.kind == op.kind) return kind;
  return 0;
}

// The conversion's own slot: an export or a searchable copy runs beside it.
class MediaJob final : public ToolJob {
 public:
  using ToolJob::ToolJob;
};

// The files and operation travel with the prepared answer, because on_final needs them to start
// the conversion.
struct MediaPlanEvent {
  std::vector<fs::path> items;
  ConversionOp op;
  ExportQuestion answer;
};
// The plan sends a single event, so that one is also its last.
bool is_final_event(const MediaPlanEvent&) { return true; }

class MediaPlanJob final : public ChannelJob<MediaPlanEvent> {
 public:
  MediaPlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  void superseded() { end(); }

 protected:
  void on_final(App& app, MediaPlanEvent plan) override {
    const std::uint8_t kind = kind_of(plan.op);
    // The callback copies the operation and files, since the plan does not outlive this call while
    // the question waits for its answer.
    open_tool_question(app, action_label(kKindActions[kind]), plan.answer, tr("media.go"), kFeatures[kind],
                       [op = plan.op, items = plan.items](App& app) { start_media_job(app, op, items); });
  }
};

// True means the command was spent on the stop request, and media_command then opens no menu.
bool stopped_running_media(App& app) {
  MediaJob* job = app.jobs().find<MediaJob>();
  if (!job) return false;
  job->request_stop();
  app.input().status_line = tr("media.stopping");
  return true;
}

// "1:30 0:45": a start and a length, the length not zero.
void answer_clip(App& app, const std::vector<fs::path>& files, const std::string& text) {
  // A wrong number of words, a time that does not parse or a zero length all end at the message
  // below, and nothing starts.
  const std::vector<std::string_view> words = split_at_white_space(text);
  if (words.size() == 2) {
    const std::optional<std::uint64_t> start = parse_clock_time(words[0]);
    const std::optional<std::uint64_t> length = parse_clock_time(words[1]);
    if (start && length && *length != 0) {
      start_media_for_files(app, ConversionOp::clip(*start, *length), files);
      return;
    }
  }
  app.input().status_line = tr("media.clip_bad");
}

// Whole pixels from 16 to 32768, a "+" allowed in front.
std::optional<std::uint32_t> longest_side_of(std::string_view text) {
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  // "+1024" gives 1024. "800px" leaves characters over, "-5" does not parse as unsigned and a
  // value too large for 32 bits sets an error, so all three are refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 16 || value > 32768) return std::nullopt;
  return value;
}

void answer_resize(App& app, const std::vector<fs::path>& files, const std::string& text) {
  if (std::optional<std::uint32_t> side = longest_side_of(text)) {
    start_media_for_files(app, ConversionOp::resize(*side), files);
    return;
  }
  app.input().status_line = tr("media.resize_bad");
}

}  // namespace

void media_command(App& app, std::uint8_t kind) {
  // Guards the table lookups below, which do not check the index themselves.
  if (kind >= kConversionKindCount) return;
  if (stopped_running_media(app)) return;
  std::vector<fs::path> files = selected_files_that(app, kKindTests[kind], kNoneKeys[kind]);
  if (files.empty()) return;
  modal::Menu menu;
  menu.title = action_label(kKindActions[kind]);
  menu.feature = kFeatures[kind];
  menu.hot_keys = true;
  std::size_t row_number = 0;
  for (const ConversionOp& op : conversion_ops_for_kind(kind)) {
    modal::MenuEntry row;
    row.key = std::to_string(++row_number);
    row.label = render(operation_label(op));
    // Every row keeps its own copy of the operation and the file list, as the menu outlives this
    // function.
    row.on_choose = [op, files](App& app) { media_operation_entry(app, op, files); };
    menu.entries.push_back(std::move(row));
  }
  app.screens().modal.emplace(std::move(menu));
}

// Clip and resize need a typed value, so they open a prompt whose answer calls
// start_media_for_files; other operations go there directly.
void media_operation_entry(App& app, const ConversionOp& op, std::vector<fs::path> files) {
  if (op.kind == ConversionOpKind::Clip) {
    open_modal_prompt(app, modal::Prompt{render(operation_label(op)), tr("media.clip_label"), "0:00 0:30",
                                         [files](App& app, const std::string& text) { answer_clip(app, files, text); }});
    return;
  }
  if (op.kind == ConversionOpKind::Resize) {
    open_modal_prompt(app,
                      modal::Prompt{render(operation_label(op)), tr("media.resize_label"), std::to_string(op.longest_side),
                                    [files](App& app, const std::string& text) { answer_resize(app, files, text); }});
    return;
  }
  start_media_for_files(app, op, std::move(files));
}

// Files the operation does not accept are left out and the rest go ahead in their order. Only when
// none remain is a message shown.
void start_media_for_files(App& app, const ConversionOp& op, std::vector<fs::path> files) {
  std::vector<fs::path> taken;
  for (fs::path& file : files)
    if (conversion_op_accepts(op, file.native())) taken.push_back(std::move(file));
  if (taken.empty()) {
    app.input().status_line = tr(kNoneKeys[kind_of(op)]);
    return;
  }
  // An earlier plan is ended first, so that only the latest request goes on to ask its question.
  if (MediaPlanJob* earlier = app.jobs().find<MediaPlanJob>()) earlier->superseded();
  PreviewConfig config = app.looks().config.preview;
  app.jobs().start(std::make_unique<MediaPlanJob>(),
                   [config = std::move(config), op, items = std::move(taken)](Sender<MediaPlanEvent> out) mutable {
                     // Must come before the send below, which moves the items away.
                     ExportQuestion answer = prepare_media_question(config, items, op);
                     (void)out.send(MediaPlanEvent{std::move(items), op, std::move(answer)});
                   });
}

void start_media_job(App& app, const ConversionOp& op, std::vector<fs::path> files) {
  // A question confirmed while a conversion is running starts nothing.
  if (app.jobs().find<MediaJob>()) return;
  ToolJobKind kind;
  kind.family = "media";
  kind.stop_action = kKindActions[kind_of(op)];
  auto slot = std::make_unique<MediaJob>(std::move(kind), files);
  // Read before the slot is moved into start, after which the pointer is empty.
  StopFlag stop = *slot->stop();
  PreviewConfig config = app.looks().config.preview;
  ToolJob& job = app.jobs().start(
      std::move(slot), [config = std::move(config), op, items = std::move(files), stop](Sender<ToolJobEvent> events) {
        // The sinks refer to the sender by reference, which holds because they are used only
        // during the conversion call inside this function.
        MediaSinks sinks;
        sinks.started = [&events](std::size_t index) { (void)events.send(ToolStarted{index}); };
        sinks.status = [&events](const Message& line) { (void)events.send(ToolDetail{line}); };
        std::vector<Result<fs::path>> results = convert_media_files(config, op, items, stop, sinks);
        // The finished event wants a list of paths per item, so each success becomes a list of one
        // and each failure keeps its error, in the order of the results.
        std::vector<Result<std::vector<fs::path>>> outcomes;
        for (Result<fs::path>& one : results) {
          if (one) outcomes.emplace_back(std::vector<fs::path>{std::move(*one)});
          else outcomes.emplace_back(std::move(one).error());
        }
        (void)events.send(ToolFinished{std::move(outcomes)});
      });
  job.show_progress(app);
}

}  // namespace quendral
