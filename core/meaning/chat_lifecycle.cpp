#include "core/meaning/chat_lifecycle.h"

#include <pthread.h>

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/meaning/chat_answer.h"
#include "core/meaning/meaning_engine.h"
#include "core/models/builtin_models.h"
#include "core/models/chat_model.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleLook = std::chrono::seconds(30);
constexpr auto kIdleLimit = std::chrono::seconds(300);

// Whoever holds the lock may use, replace or drop the model; an answer
// holds it from its first step to its last. The record of what is loaded
// has a lock of its own, always taken after this one.
struct ChatModelSlot {
  std::mutex lock;
  std::unique_ptr<LoadedChatModel> model;
};

// Never destroyed: a detached watcher may still look at it while the
// process ends.
ChatModelSlot& chat_model_slot() {
  static ChatModelSlot& slot = *new ChatModelSlot;
  return slot;
}

void start_idle_watcher() {
  try {
    std::thread([] {
      // "quendral-chat-idle", cut to the 15 bytes the kernel keeps of a name.
      ::pthread_setname_np(::pthread_self(), std::string("quendral-chat-idle").substr(0, 15).c_str());
      chat_idle_watcher(steady_idle_clock());
    }).detach();
  } catch (const std::system_error&) {
    // Without a watcher the model stays until an unload or the process ends.
  }
}

}  // namespace

Result<void> answer_with_builtin_model(const BuiltinModel& model, bool cpu, bool think,
                                       const std::vector<AskTurn>& earlier, const std::string& question,
                                       const std::vector<AskSource>& sources, const AskPiece& sink) {
  ChatModelSlot& slot = chat_model_slot();
  std::lock_guard hold(slot.lock);
  if (!slot.model || slot.model->model_id != model.id) {
    const bool start_watcher = !slot.model;
    slot.model.reset();
    publish_chat_info(nullptr);
    if (!sink("")) return {};
    auto loaded = load_chat_model(model);
    if (!loaded && !cpu) loaded = load_chat_model(model);
    if (!loaded) return loaded.error();
    slot.model = std::move(*loaded);
    publish_chat_info(slot.model.get());
    if (start_watcher) start_idle_watcher();
  }
  auto answered = generate_answer(*slot.model, model.thinking, earlier, question, sources, sink);
  (void)think;  // on the processor the model never thinks
  slot.model->last_used = Clock::now();
  if (const auto folder = models_dir(model)) touch_last_used(*folder);
  if (!answered) return answered.error();
  return {};
}

void unload_chat_model() {
  {
    ChatModelSlot& slot = chat_model_slot();
    std::lock_guard hold(slot.lock);
    slot.model.reset();
  }
  publish_chat_info(nullptr);
}

IdleClock steady_idle_clock() {
  return IdleClock{[] { return Clock::now(); }, [](Clock::duration d) { std::this_thread::sleep_for(d); }};
}

void chat_idle_watcher(const IdleClock& clock) {
  ChatModelSlot& slot = chat_model_slot();
  while (true) {
    clock.sleep(kIdleLook);
    std::lock_guard hold(slot.lock);
    if (slot.model) {
      const Clock::time_point now = clock.now();
      const Clock::duration idle = now > slot.model->last_used ? now - slot.model->last_used : Clock::duration{};
      if (idle <= kIdleLimit) continue;
      slot.model.reset();
    }
    publish_chat_info(nullptr);
    return;
  }
}

}  // namespace quendral
