#pragma once
// Where the helper's built-in meaning model runs, in words: on the GPU, on
// the CPU, or on the CPU for a reason.

#include "core/base/message.h"
#include "core/helper/index_status.h"

namespace quendral {

Message meaning_device_text(const helper::Runs& runs);
Message meaning_cpu_reason_text(const helper::Fallback& why);

}  // namespace quendral
