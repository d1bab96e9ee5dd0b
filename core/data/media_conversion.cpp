#include "core/data/media_conversion.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>

#include "core/base/clock_text.h"
#include "core/data/conversion_output.h"
#include "core/data/converter_files.h"
#include "core/data/converter_run.h"
#include "core/data/media_question.h"
#include "core/fs/cache_work_dir.h"
#include "core/pictures/media_probe.h"
#include "core/tools/conversion_result.h"
#include "core/tools/free_name_placing.h"
#include "core/tools/image_pull_progress.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

bool probes_streams(ConversionOpKind kind) { return conversion_tool(kind) == ConvertTool::Ffmpeg; }

bool needs_sound(ConversionOpKind kind) {
  return kind == ConversionOpKind::Mp3 || kind == ConversionOpKind::Flac || kind == ConversionOpKind::Audio;
}

// Whether a result can be made beside the input: its name created and
// removed again.
Status try_target(const fs::path& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return path_error_text(target, errno);
  ::close(fd);
  ::unlink(target.c_str());
  return {};
}

struct StreamFacts {
  std::optional<std::string> sound_codec;
  std::optional<double> seconds;
  bool has_sound = false;
  bool answered = false;
};

StreamFacts ask_streams(const PreviewConfig& config, const fs::path& item) {
  StreamFacts facts;
  std::optional<MediaProbe> probe = probe_media_streams(config, item.string());
  if (!probe) return facts;
  facts.answered = true;
  if (probe->duration > 0) facts.seconds = probe->duration;
  for (const MediaStream& stream : probe->streams)
    if (stream.codec_type == "audio") {
      facts.has_sound = true;
      facts.sound_codec = stream.codec_name;
      break;
    }
  return facts;
}

constexpr int kAskingNice = 19;

// The streams asked on a thread of their own, so that the tool does not
// wait for ffprobe (a tenth of a second and more) before it starts; the
// answer gives the percentages their total as soon as it comes.
class StreamQuestion {
 public:
  StreamQuestion(const PreviewConfig& config, const fs::path& item) {
    std::promise<StreamFacts> promise;
    answer_ = promise.get_future().share();
    auto ask = [&config, item](std::promise<StreamFacts> answer) {
      // At the tool's own low priority, which ffprobe inherits: beside the
      // conversion, the question must not take its processor away.
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kAskingNice);
      try {
        answer.set_value(ask_streams(config, item));
      } catch (...) {
        answer.set_value(StreamFacts{});
      }
    };
    try {
      asker_ = std::thread(ask, std::move(promise));
    } catch (const std::system_error&) {
      // No thread to spare: asked here, before the tool runs (the promise
      // went with the thread that did not start).
      std::promise<StreamFacts> here;
      answer_ = here.get_future().share();
      here.set_value(ask_streams(config, item));
    }
  }
  StreamQuestion(const StreamQuestion&) = delete;
  StreamQuestion& operator=(const StreamQuestion&) = delete;
  ~StreamQuestion() {
    if (asker_.joinable()) asker_.join();
  }

  WorkLength length() const {
    return WorkLength([answer = answer_]() -> std::optional<double> {
      if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
      return answer.get().seconds;
    });
  }
  // Waits for the answer.
  const StreamFacts& facts() const { return answer_.get(); }

 private:
  std::shared_future<StreamFacts> answer_;
  std::thread asker_;
};

// An answer that lists no sound, for an op that takes the sound.
bool lacks_sound(ConversionOpKind kind, const StreamFacts& streams) {
  return needs_sound(kind) && streams.answered && !streams.has_sound;
}

// A clip that starts at or past the recording's end: stream copy would
// seek back to the last key frame and copy from there, so it is refused
// before the tool runs. An unknown length lets it run.
Status clip_within(const ConversionOp& op, const StreamFacts& streams) {
  if (op.kind != ConversionOpKind::Clip || !streams.seconds) return {};
  if (static_cast<double>(op.clip_start) < *streams.seconds) return {};
  return Error::message("media.clip_past_end",
                        {{"start", clock_text(op.clip_start)},
                         {"length", clock_text(static_cast<std::uint64_t>(std::floor(*streams.seconds)))}});
}

Result<fs::path> convert_one(const PreviewConfig& config, const ConverterChoice& choice, const ConversionOp& op,
                             const fs::path& item, const StopFlag& stop, const ToolEventSink& on_event) {
  if (Status room = try_target(conversion_output_path(item, op, std::nullopt)); !room) return std::move(room).error();
  StreamFacts streams;
  WorkLength length;
  std::optional<StreamQuestion> asked;
  if (probes_streams(op.kind)) {
    if (op.kind == ConversionOpKind::Audio || op.kind == ConversionOpKind::Clip) {
      // The sound's codec names the result's ending, and a clip's start
      // must lie within the recording: the tool waits for the answer.
      streams = ask_streams(config, item);
      if (lacks_sound(op.kind, streams)) return Error::message("media.no_sound");
      if (Status within = clip_within(op, streams); !within) return std::move(within).error();
      length = streams.seconds;
    } else {
      asked.emplace(config, item);
      length = asked->length();
    }
  }
  const std::string target = conversion_output_extension(op, item, streams.sound_codec);
  Result<fs::path> work = new_cache_work_dir("media");
  if (!work) return std::move(work).error();
  Result<fs::path> placed = [&]() -> Result<fs::path> {
    Result<fs::path> made = run_converter(choice, op, item, *work, target, length, stop, on_event);
    if (asked && (made || !stop.requested())) {
      // Whatever the tool made or said, an input without sound is refused
      // for what it is.
      streams = asked->facts();
      if (lacks_sound(op.kind, streams)) return Error::message("media.no_sound");
    }
    if (!made) return std::move(made).error();
    Result<ConversionResult> accepted = check_conversion_result(*made);
    if (!accepted) return std::move(accepted).error();
    // An empty file is no recording either (a clip past an end the probe
    // could not tell, say).
    if (accepted->size == 0) return Error::message("convert.no_result");
    Result<fs::path> placed = place_under_free_name(
        accepted->file.get(), [&] { return conversion_output_path(item, op, streams.sound_codec); }, stop);
    if (!placed && placed.error().is_stopped()) return Error::message("media.stopped");
    return placed;
  }();
  std::error_code ec;
  fs::remove_all(*work, ec);
  return placed;
}

}  // namespace

std::vector<Result<fs::path>> convert_media_files(const PreviewConfig& config, const ConversionOp& op,
                                                  const std::vector<fs::path>& items, const StopFlag& stop,
                                                  const MediaSinks& sinks) {
  const ConverterChoice choice = probe_conversion_tool(config, conversion_tool(op.kind));
  if (const auto* off = std::get_if<UnavailableTool>(&choice.how)) return {Error::message(off->message)};
  std::string image;
  if (const auto* container = std::get_if<ContainerTool>(&choice.how)) image = container->image;
  const ToolEventSink on_event = [&sinks, &image](const ToolEvent& event) {
    if (const auto* pull = std::get_if<PullLine>(&event)) sinks.status(image_pull_status(image, std::string(pull->text)));
    else if (const auto* percent = std::get_if<Percent>(&event))
      sinks.status(Message("media.percent", {{"n", std::to_string(percent->value)}}));
  };
  std::vector<Result<fs::path>> outcomes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (stop.requested()) break;
    sinks.started(i);
    outcomes.push_back(convert_one(config, choice, op, items[i], stop, on_event));
  }
  return outcomes;
}

}  // namespace quendral
