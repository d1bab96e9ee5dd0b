#pragma once
// The transcribe action: with speech transcription on, what the selection
// would cost is worked out on a job and asked first; yes hands the
// recordings to the search helper's queue.

namespace quendral {

struct App;

void transcribe_command(App& app);

}  // namespace quendral
