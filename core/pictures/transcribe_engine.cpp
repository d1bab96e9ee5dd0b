/*
 * Decides how speech is transcribed and what it costs, without starting a transcription. One part
 * picks an engine from the settings and the programs found; the other picks a model from the
 * setting or a speed figure, locates its file and estimates the work. The speed figure is always
 * none here, so the automatic model is base, and an estimate needs a measured rate from the
 * caller.
 */
#include "core/pictures/transcribe_engine.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "core/config/preview_config.h"
#include "core/config/search_config.h"
#include "core/models/whisper_models.h"
#include "core/platform/available_parallelism.h"
#include "core/platform/find_program.h"
#include "core/platform/program_folders.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace {

// Seconds of work for one second of sound; both the model choice and the time estimate go through
// it.
double work_per_second(double speed, const WhisperModel& model) { return speed * 1.28 * model.cost; }

}  // namespace

// Looks for both ways first and lets the mode choose between them. Mode "container" falls back to
// the installed program, but "local" never falls back to the container.
Result<WhisperEngine> choose_whisper_engine(const PreviewConfig& preview) {
  const std::string mode = tool_mode(preview, "whisper");
  std::optional<WhisperEngine> local;
  if (auto cli = find_program("whisper-cli")) local = LocalWhisper{*cli, find_program("ffmpeg")};
  std::optional<WhisperEngine> container;
  auto image = preview.images.find("whisper");
  const bool has_image = image != preview.images.end() && !image->second.empty();
  const std::optional<ContainerRuntime> runtime = find_container_runtime(preview.container);
  if (has_image && runtime) container = ContainerWhisper{std::string(runtime->name), runtime->path, image->second};
  std::optional<WhisperEngine> chosen;
  if (mode == "local")
    chosen = local;
  else if (mode == "container")
    chosen = container ? container : local;
  else
    chosen = local ? local : container;
  // The more exact message is for the case a configured image would solve: a runtime is there and
  // the mode allows containers.
  if (!chosen && mode != "local" && mode != "off" && runtime && !has_image)
    return Error::message("convert.no_image", {{"tool", "whisper"}});
  if (!chosen) return Error::message("whisper.no_engine");
  return *chosen;
}

const WhisperModel& whisper_model_for_speed(const std::string& setting, std::optional<double> speed) {
  if (const WhisperModel* named = whisper_model_by_id(setting)) return *named;
  if (!speed) return *whisper_model_by_id("base");
  // Dearest first, so the first model within the limit wins. At speed 0.1 a model of cost 2 needs
  // 0.1 × 1.28 × 2 = 0.256 and is passed over. The ids must exist in the model table, as the
  // pointers are used unchecked.
  for (const char* id : {"large-v3-turbo", "small", "base"}) {
    const WhisperModel& m = *whisper_model_by_id(id);
    if (work_per_second(*speed, m) <= 0.25) return m;
  }
  return *whisper_model_by_id("tiny");
}

// The chat models' speed measurement is not part of this build: the figure
// stays unknown and the automatic model is base.
std::optional<double> machine_speed_figure() { return std::nullopt; }

const WhisperModel& whisper_model_choice(const SearchConfig& search) {
  return whisper_model_for_speed(search.whisper_model, machine_speed_figure());
}

std::optional<std::filesystem::path> whisper_models_dir() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "models";
}

std::optional<std::filesystem::path> whisper_model_path(const WhisperModel& model) {
  auto dir = whisper_models_dir();
  if (!dir) return std::nullopt;
  return *dir / "whisper" / std::string(model.file.name);
}

// Compares the size but not the content; a partial download of another length counts as absent.
bool whisper_model_present(const WhisperModel& model) {
  auto path = whisper_model_path(model);
  struct stat st {};
  return path && ::stat(path->c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == model.file.size;
}

std::optional<std::uint64_t> estimate_transcription_time(const SearchConfig& search, std::uint64_t seconds,
                                                         std::optional<double> rate) {
  if (!rate) {
    auto speed = machine_speed_figure();
    if (!speed) return std::nullopt;
    rate = work_per_second(*speed, whisper_model_choice(search));
  }
  const double work = std::round(static_cast<double>(seconds) * *rate);
  if (std::isnan(work) || work <= 0) return 0;
  // This is 2^64. Converting a double that large to the integer type is undefined, so it is capped
  // first.
  if (work >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(work);
}

// 1 processor gives 1 thread, 6 give 3, 32 give 8.
unsigned whisper_threads(std::optional<unsigned> processors) {
  if (!processors) return 2;
  const unsigned half = *processors / 2;
  return half == 0 ? 1 : half > 8 ? 8 : half;
}

unsigned whisper_threads() { return whisper_threads(available_parallelism()); }

}  // namespace quendral
