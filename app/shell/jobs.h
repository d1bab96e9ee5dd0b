#pragma once
// Jobs: the App's one registry of background work. Every job stands in it
// as a JobSlot: the receiving end of its channel, its StopFlag, its traits
// and the label that names it. A starter hands the registry the slot and the
// thread body (`start`); the job pump makes one pass over the registry
// (`pump`), in which every slot takes what has arrived on its channel and
// applies it. A job leaves the registry with its final event; one whose
// thread ended without it leaves with the fallback "{what}: stopped before
// it was done"; one started by a screen leaves, unheard, with the screen.
// Long-lived streams (the panel listings, the folder watch) stand in it the
// same way and never leave.
//
// A new kind of job is a slot class (ChannelJob<Event> with its handlers)
// and a thread body in the folder of the feature that starts it; neither
// the pump nor the App changes.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/shell/job_owner.h"
#include "app/shell/loop_wake.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct App;

struct JobTraits {
  bool writes_files = false;   // quitting waits for it; the second quit key drops it
  bool stoppable = false;      // it gets a StopFlag, set by its stop key and by quitting
  bool drains = false;         // every event that came is applied in one pass (else one a pass)
  bool quick_answers = false;  // while it runs, the run loop waits for input at most 30 ms
  bool lasting = false;        // a long-lived stream: no final event, it never leaves
  bool silent = false;         // its events alone change nothing on screen (only on_pass says so)
  bool wakes = true;           // its events wake the run loop (else the next key or timer takes them)
  bool awaited_at_end = false; // the program's end waits for it (a while): it reads what the end
                               // takes down, or keeps what must not be lost
  bool ends_unseen = false;    // its thread's end, final event or not, changes nothing on screen
};

// One job as the registry keeps it.
class JobSlot {
 public:
  virtual ~JobSlot() = default;
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  const JobTraits& traits() const { return traits_; }
  // Names the job: on the status line and in the fallback text.
  const std::string& label() const { return label_; }
  void set_label(std::string label) { label_ = std::move(label); }

  // The job's flag; none for a job that cannot be stopped.
  const std::optional<StopFlag>& stop() const { return stop_; }
  // Sets the flag; false when the job cannot be stopped.
  bool request_stop() const;
  bool stop_requested() const { return stop_ && stop_->requested(); }

  // When the job has something to do without being sent anything (a batch
  // of changes that falls due): the run loop wakes then. None by default.
  virtual std::optional<std::chrono::steady_clock::time_point> next_due() const { return std::nullopt; }

  // Its final event has been applied (or it was dropped): it leaves the
  // registry at the end of the pass and no longer counts as running.
  bool ended() const { return ended_; }

 protected:
  JobSlot(JobTraits traits, std::string label);

  // One pass: takes what has arrived and applies it. True when anything came.
  virtual bool pass(App& app) = 0;
  // The thread ended without its final event. The fallback puts
  // "{what}: stopped before it was done" on the status line.
  virtual void lost(App& app);
  void end() { ended_ = true; }
  // Around the final event and the fallback: what the status line held
  // before, and the words the end put there kept back while a screen that
  // keeps the front hides them (app/shell/waiting_words.h).
  static std::optional<std::string> status_before_end(const App& app);
  static void hold_end_words(App& app, const std::optional<std::string>& before);

 private:
  friend class Jobs;
  JobTraits traits_;
  std::string label_;
  std::optional<StopFlag> stop_;
  std::optional<std::weak_ptr<const void>> owner_;
  bool ended_ = false;
};

namespace job_detail {
template <class Event>
concept HasFinalEvent = requires(const Event& e) {
  { is_final_event(e) } -> std::convertible_to<bool>;
};
}  // namespace job_detail

// A job that reports over a channel of `Event`. Every value sent on it, and
// its closing, wake the run loop from its wait (unless its traits say it
// wakes no one). Its final event is the one
// `is_final_event(const Event&)` (found beside the event type) says is
// final; a lasting stream has none.
template <class Event>
class ChannelJob : public JobSlot {
 public:
  // The receiving end, for the one wait that reads it directly (the first
  // rows of a listing).
  Receiver<Event>& receiver() { return receiver_; }
  // A new sending end, for a stream whose threads each get one.
  Sender<Event> sender() const { return sender_ ? *sender_ : Sender<Event>(); }

  // Makes the channel: the slot keeps the receiving end, the job's thread
  // gets the sending end. A lasting stream keeps a sending end too, so
  // that its channel never closes.
  Sender<Event> open() {
    auto [tx, rx] = make_channel<Event>();
    receiver_ = std::move(rx);
    if (traits().wakes) receiver_.set_wake(&wake_run_loop);
    if (traits().lasting) sender_.emplace(tx);
    return std::move(tx);
  }
  // Takes a receiving end made elsewhere.
  void attach(Receiver<Event> receiver) {
    receiver_ = std::move(receiver);
    if (traits().wakes) receiver_.set_wake(&wake_run_loop);
  }

 protected:
  using JobSlot::JobSlot;
  // An event that is not the final one.
  virtual void on_event(App&, Event) {}
  // The final event. The slot has ended already, so this may start the
  // next job of its kind.
  virtual void on_final(App&, Event) {}
  // Every pass while the job runs, after its events. True when it changed
  // something on screen.
  virtual bool on_pass(App&) { return false; }

 private:
  static bool final_event(const Event& e) {
    if constexpr (job_detail::HasFinalEvent<Event>) return is_final_event(e);
    else return false;
  }

  bool pass(App& app) override {
    bool arrived = false;
    for (;;) {
      Event event{};
      const RecvStatus got = receiver_.try_recv(event);
      if (got == RecvStatus::Empty) break;
      if (got == RecvStatus::Closed) {
        if (traits().lasting) break;
        end();
        const std::optional<std::string> before = status_before_end(app);
        lost(app);
        hold_end_words(app, before);
        return !traits().ends_unseen;
      }
      arrived = true;
      if (!traits().lasting && final_event(event)) {
        end();
        const std::optional<std::string> before = status_before_end(app);
        on_final(app, std::move(event));
        hold_end_words(app, before);
        return true;
      }
      on_event(app, std::move(event));
      if (!traits().drains) break;
    }
    return on_pass(app) || (arrived && !traits().silent);
  }

  Receiver<Event> receiver_;
  std::optional<Sender<Event>> sender_;
};

class Jobs {
 public:
  // Runs a thread body; by default on a detached thread of its own. Tests
  // may run bodies on the calling thread.
  using Launcher = std::function<void(std::function<void()>)>;

  Jobs();
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Keeps a slot whose receiving end is in place already (a stream, or a
  // job its starter launched). `owner`: the screen whose closing ends it.
  template <class Job>
  Job& add(std::unique_ptr<Job> job, const JobOwner* owner = nullptr) {
    Job& kept = *job;
    keep(std::move(job), owner);
    return kept;
  }

  // Starts a job: opens its channel, keeps the slot and runs `body` with
  // the sending end on a thread of its own.
  template <class Job, class Body>
  Job& start(std::unique_ptr<Job> job, Body body, const JobOwner* owner = nullptr) {
    auto sender = job->open();
    Job& kept = add(std::move(job), owner);
    launch([body = std::move(body), sender = std::move(sender)]() mutable { body(std::move(sender)); });
    return kept;
  }

  // The same for a job whose body the program's end waits for (a while,
  // `wait_for_awaited_bodies` of app/shell/job_threads.h): it ends an
  // outside program that must not outlive the program, or still reads
  // what the end takes down when it is told to stop.
  template <class Job, class Body>
  Job& start_awaited(std::unique_ptr<Job> job, Body body, const JobOwner* owner = nullptr) {
    auto sender = job->open();
    Job& kept = add(std::move(job), owner);
    launch_awaited([body = std::move(body), sender = std::move(sender)]() mutable { body(std::move(sender)); });
    return kept;
  }

  // Runs a thread body the way job bodies run (a stream's worker threads).
  void launch(std::function<void()> body) const;
  // The same, the program's end waiting for the body.
  void launch_awaited(std::function<void()> body) const;
  // The same for work nobody waits for (a folder listed again after a
  // change): its thread, and the threads it starts, stand behind the run
  // loop in the processor's queue.
  void launch_background(std::function<void()> body) const;
  void set_launcher(Launcher launcher) { launcher_ = std::move(launcher); }

  // The running job of that slot class, or none.
  template <class Job>
  Job* find() const {
    for (const auto& slot : slots_)
      if (!slot->ended())
        if (auto* job = dynamic_cast<Job*>(slot.get())) return job;
    return nullptr;
  }

  // A job that writes files runs: quitting waits for it.
  bool writing_running() const;
  // Sets the flag of every running job that writes files.
  void stop_writing();
  // Lets go of every job that writes files (the second quit key); their
  // later sends go nowhere.
  void drop_writing();
  // A job runs whose answers the run loop polls for quickly.
  bool quick_answers() const;
  // After the run loop: passes over the jobs the program's end waits for
  // until none runs, or `limit` has passed. True when none runs.
  bool finish_awaited(App& app, std::chrono::milliseconds limit);
  // The earliest time a running job has something to do unasked.
  std::optional<std::chrono::steady_clock::time_point> next_due() const;

  // One pass over every job, in the order they came. True when anything
  // arrived.
  bool pump(App& app);

  // What the last pump spent on each job that took a millisecond or more,
  // once timing was asked for: the run loop's log of slow passes names them.
  struct PassCost {
    std::string job;  // its label, else the name of its slot class
    std::chrono::microseconds took{};
  };
  void set_timed(bool timed) { timed_ = timed; }
  const std::vector<PassCost>& last_costs() const { return costs_; }

 private:
  void keep(std::unique_ptr<JobSlot> slot, const JobOwner* owner);
  void sweep();

  std::vector<std::unique_ptr<JobSlot>> slots_;
  Launcher launcher_;
  bool pumping_ = false;
  bool timed_ = false;
  std::vector<PassCost> costs_;
};

}  // namespace quendral
