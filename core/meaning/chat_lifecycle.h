#pragma once
// The built-in chat model of this process: at most one held at a time,
// loaded for the first question, kept for the questions that follow, given
// up for another model, after five idle minutes or when asked to, and the
// one answer that holds it while it is written. The search helper and the
// program each have their own.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/meaning/answer_stream.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

struct BuiltinModel;

// Writes one answer with `model`. The held model is reused when it is this
// one; otherwise it is dropped, `sink` gets an empty piece (false ends here
// without an error, nothing loaded) and `model` is loaded, once more when
// that fails and `cpu` is false. Every piece goes to `sink`, which answers
// whether to go on. After a generation, successful or not, ".last-used" in
// the model's folder is renewed. Errors are the loader's and the
// generation's. Answers in one process run one after the other.
Result<void> answer_with_builtin_model(const BuiltinModel& model, bool cpu, bool think,
                                       const std::vector<AskTurn>& earlier, const std::string& question,
                                       const std::vector<AskSource>& sources, const AskPiece& sink);

// Drops this process's model at once; waits for an answer in progress.
void unload_chat_model();

// What the idle watcher reads the time from and sleeps on.
struct IdleClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::duration)> sleep;
};
IdleClock steady_idle_clock();

// The watcher's body: every 30 s it looks at the held model and drops it
// once it has been idle more than 300 s; it ends then, or when it finds
// nothing held. A loaded model starts one on a detached thread of its own.
void chat_idle_watcher(const IdleClock& clock);

}  // namespace quendral
