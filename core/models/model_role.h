#pragma once
// What a downloaded model is used for.

namespace quendral {

enum class ModelRole { meaning, ask, transcription, other };

}  // namespace quendral
