#pragma once
// How speech is transcribed here: whisper-cli installed (with ffmpeg to cut
// the sound, when it is there) or in its container image; which whisper
// model, where its file lies, and how long an amount of sound takes.
// Nothing is run to decide: only PATH and the settings are looked at.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/base/result.h"

namespace quendral {

struct PreviewConfig;
struct SearchConfig;
struct WhisperModel;

struct LocalWhisper {
  std::filesystem::path whisper_cli;
  std::optional<std::filesystem::path> ffmpeg;  // none: whisper-cli reads the recording itself
};

struct ContainerWhisper {
  std::string runtime_name;  // "podman" or "docker"
  std::filesystem::path runtime;
  std::string image;
};

using WhisperEngine = std::variant<LocalWhisper, ContainerWhisper>;

// By the whisper tool's mode: "local" only installed, "container" the image
// first, anything else installed first. No way: "whisper.no_engine".
Result<WhisperEngine> choose_whisper_engine(const PreviewConfig& preview);

// The model the setting names exactly; otherwise the dearest whose work per
// second of sound (speed × 1.28 × cost) stays at 0.25 or less, tiny when
// none does, base when the speed is not known.
const WhisperModel& whisper_model_for_speed(const std::string& setting, std::optional<double> speed);

// The machine's speed figure (seconds of work per unit of model), when it
// has been measured in this process; none until then.
std::optional<double> machine_speed_figure();

// whisper_model_for_speed with this machine's figure.
const WhisperModel& whisper_model_choice(const SearchConfig& search);

// (cache folder)/quendral/models; none without a cache folder.
std::optional<std::filesystem::path> whisper_models_dir();

// Its file in the models folder's "whisper" folder; none without a cache folder.
std::optional<std::filesystem::path> whisper_model_path(const WhisperModel& model);

// The model's file is there with exactly its pinned size.
bool whisper_model_present(const WhisperModel& model);

// Seconds of work for `seconds` of sound: at the measured `rate`, or from
// the machine's figure and the chosen model; none when neither is known.
std::optional<std::uint64_t> estimate_transcription_time(const SearchConfig& search, std::uint64_t seconds,
                                                         std::optional<double> rate);

// Half the processors, at most 8, at least 1; 2 when the count is unknown.
unsigned whisper_threads(std::optional<unsigned> processors);
unsigned whisper_threads();

}  // namespace quendral
