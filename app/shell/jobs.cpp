/*
 * Launches thread bodies and carries out the passes over the registry. A pump walks the slots in
 * order, ends those whose owner token has expired, lets the others take their events, and erases
 * the ended ones afterwards. Ending a slot merely marks it, and nothing is erased while `pumping_`
 * is set, so a handler may add or drop jobs in the middle of a pass. A launcher that was set takes
 * the place of the threads for all three kinds of launch.
 */
#include "app/shell/jobs.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <thread>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/job_threads.h"
#include "app/shell/waiting_words.h"
#include "core/i18n/tr.h"
#include "core/platform/thread_priority.h"

namespace quendral {

JobSlot::JobSlot(JobTraits traits, std::string label) : traits_(traits), label_(std::move(label)) {
  if (traits_.stoppable) stop_.emplace();
}

bool JobSlot::request_stop() const {
  if (!stop_) return false;
  stop_->request();
  return true;
}

namespace {

// The label of a job, else the name of its slot class.
std::string job_name(const JobSlot& slot) {
  if (!slot.label().empty()) return slot.label();
  const char* raw = typeid(slot).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  // The demangler hands back a malloc'd buffer, or null when it fails. The raw name then stands
  // in, and free accepts the null.
  std::string name = status == 0 && readable ? readable : raw;
  std::free(readable);
  return name;
}

}  // namespace

void JobSlot::lost(App& app) { app.input().status_line = tr("error.job_stopped", {{"what", label_}}); }

std::optional<std::string> JobSlot::status_before_end(const App& app) { return app.input().status_line; }

void JobSlot::hold_end_words(App& app, const std::optional<std::string>& before) { hold_job_end_words(app, before); }

Jobs::Jobs() = default;
Jobs::~Jobs() = default;

void Jobs::keep(std::unique_ptr<JobSlot> slot, const JobOwner* owner) {
  if (owner) slot->owner_ = owner->token();
  // The vector must not shrink during a pass, since the loops of `pump` and `finish_awaited` go by
  // index; they sweep once they are through.
  if (!pumping_) sweep();
  slots_.push_back(std::move(slot));
}

void Jobs::launch(std::function<void()> body) const {
  if (launcher_) {
    launcher_(std::move(body));
    return;
  }
  // A thread that cannot be started ends the program, as every job thread
  // does: the work could never report.
  std::thread(std::move(body)).detach();
}

void Jobs::launch_awaited(std::function<void()> body) const { launch(awaited_at_end(std::move(body))); }

void Jobs::launch_background(std::function<void()> body) const {
  if (launcher_) {
    launcher_(std::move(body));
    return;
  }
  std::thread([body = std::move(body)] {
    (void)lower_this_thread_priority();
    body();
  }).detach();
}

bool Jobs::writing_running() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& s) { return !s->ended() && s->traits().writes_files; });
}

void Jobs::stop_writing() {
  for (const auto& s : slots_)
    if (!s->ended() && s->traits().writes_files) s->request_stop();
}

// Ends the slots without setting their flags, so a thread may still be at work when its slot is
// gone.
void Jobs::drop_writing() {
  for (const auto& s : slots_)
    if (s->traits().writes_files) s->end();
  if (!pumping_) sweep();
}

bool Jobs::quick_answers() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& s) { return !s->ended() && s->traits().quick_answers; });
}

bool Jobs::finish_awaited(App& app, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool running = false;
    pumping_ = true;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      JobSlot& slot = *slots_[i];
      if (slot.ended() || !slot.traits().awaited_at_end) continue;
      (void)slot.pass(app);
      if (!slot.ended()) running = true;
    }
    pumping_ = false;
    sweep();
    if (!running) return true;
    // Looked at after a full pass, so even a limit of zero gives each awaited job one pass. With
    // 12 ms and quick passes, they run at about 0, 5, 10 and 15 ms, and the last one gives up.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::chrono::steady_clock::time_point> Jobs::next_due() const {
  std::optional<std::chrono::steady_clock::time_point> earliest;
  for (const auto& s : slots_) {
    if (s->ended()) continue;
    if (auto due = s->next_due(); due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

void Jobs::sweep() {
  std::erase_if(slots_, [](const std::unique_ptr<JobSlot>& s) { return s->ended(); });
}

bool Jobs::pump(App& app) {
  bool arrived = false;
  pumping_ = true;
  costs_.clear();
  // By index: a slot's handler may start further jobs, which join this pass.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // A job added by a handler may make the vector reallocate, but that moves the pointers and not
    // the slots, so this reference stays good through the pass.
    JobSlot& slot = *slots_[i];
    if (slot.ended()) continue;
    // A slot kept without an owner has no token and is not ended here.
    if (slot.owner_ && slot.owner_->expired()) {
      slot.end();  // its screen closed: what the job sends goes nowhere
      continue;
    }
    const auto started = timed_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    if (slot.pass(app)) arrived = true;
    if (!timed_) continue;
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    if (took >= std::chrono::milliseconds(1)) costs_.push_back(PassCost{job_name(*slots_[i]), took});
  }
  pumping_ = false;
  sweep();
  return arrived;
}

}  // namespace quendral
