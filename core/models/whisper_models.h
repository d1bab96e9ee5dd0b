#pragma once
// The four whisper models speech is transcribed with, cheapest first, each
// with its one pinned file and what it costs relative to the cheapest.

#include <span>
#include <string_view>

#include "core/models/builtin_models.h"

namespace quendral {

struct WhisperModel {
  std::string_view id;  // the `whisper_model` setting's value
  std::string_view display_name;
  ModelFile file;
  double cost = 1.0;  // work per second of sound, against tiny's
};

// tiny, base, small, large-v3-turbo.
std::span<const WhisperModel> whisper_models();

// The row whose id is exactly `id`; none for anything else.
const WhisperModel* whisper_model_by_id(std::string_view id);

}  // namespace quendral
