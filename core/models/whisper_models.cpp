#include "core/models/whisper_models.h"

namespace quendral {

namespace {

// The ggml conversions of whisper.cpp's model repository; a file is known
// by its exact size until its digest is pinned beside it.
constexpr WhisperModel kWhisperModels[] = {
    {"tiny", "Whisper tiny", {"ggerganov/whisper.cpp", "", "ggml-tiny.bin", "", 77691713}, 1.0},
    {"base", "Whisper base", {"ggerganov/whisper.cpp", "", "ggml-base.bin", "", 147951465}, 1.9},
    {"small", "Whisper small", {"ggerganov/whisper.cpp", "", "ggml-small.bin", "", 487601967}, 6.3},
    {"large-v3-turbo", "Whisper large-v3-turbo",
     {"ggerganov/whisper.cpp", "", "ggml-large-v3-turbo-q5_0.bin", "", 574041195}, 16.0},
};

}  // namespace

std::span<const WhisperModel> whisper_models() { return kWhisperModels; }

const WhisperModel* whisper_model_by_id(std::string_view id) {
  for (const WhisperModel& m : kWhisperModels)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace quendral
