/*
 * Keeps background jobs in slots, starts their threads and passes what they send on to the app.
 * pump gives each live slot its turn; a slot that has ended stays in the list until sweep removes
 * it. The pumping_ flag holds sweeping back during that walk, because a slot's handler may itself
 * call in here.
 */
#include "app/jobs/jobs.h"

#include <algorithm>
#include <thread>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/i18n/tr.h"
#include "core/platform/thread_priority.h"

namespace quendral {

JobSlot::JobSlot(JobTraits traits, std::string label) : traits_(traits), label_(std::move(label)) {
  // Only stoppable jobs get a stop flag, and its absence is what makes request_stop answer false.
  if (traits_.stoppable) stop_.emplace();
}

bool JobSlot::request_stop() const {
  if (!stop_) return false;
  stop_->request();
  return true;
}

void JobSlot::lost(App& app) { app.input().status_line = tr("error.job_stopped", {{"what", label_}}); }

Jobs::Jobs() = default;
Jobs::~Jobs() = default;

void Jobs::keep(std::unique_ptr<JobSlot> slot, const JobOwner* owner) {
  if (owner) slot->owner_ = owner->token();
  // Sweeping in the middle of a pump would shift the indexes it walks by and could destroy the
  // slot whose handler is running.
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

void Jobs::launch_background(std::function<void()> body) const {
  // A launcher gets the body bare: the priority is lowered only on a thread made here for it.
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

void Jobs::drop_writing() {
  for (const auto& s : slots_)
    if (s->traits().writes_files) s->end();
  if (!pumping_) sweep();
}

bool Jobs::quick_answers() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& s) { return !s->ended() && s->traits().quick_answers; });
}

std::optional<std::chrono::steady_clock::time_point> Jobs::next_due() const {
  std::optional<std::chrono::steady_clock::time_point> earliest;
  for (const auto& s : slots_) {
    if (s->ended()) continue;
    // Slots with nothing due are passed over; with dues 40 ms and 15 ms ahead, the 15 ms one is
    // kept.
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
  // By index: a slot's handler may start further jobs, which join this pass.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // This refers to the slot and not to the vector's element, so it stays valid when a handler's
    // keep makes the vector grow.
    JobSlot& slot = *slots_[i];
    if (slot.ended()) continue;
    if (slot.owner_ && slot.owner_->expired()) {
      slot.end();  // its screen closed: what the job sends goes nowhere
      continue;
    }
    if (slot.pass(app)) arrived = true;
  }
  pumping_ = false;
  sweep();
  return arrived;
}

}  // namespace quendral
