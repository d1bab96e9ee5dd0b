#pragma once
// JobSlot: the App's place for one kind of background job. It holds the
// receiving end of the job's channel while a job of that kind runs, and for
// a stoppable job its StopFlag. A command fills the slot when it starts the
// job (and refuses to start while it is full); the job pump empties it once
// the job's final event has come.
//
// What counts as final is told by `is_final_event(const Event&)`, found next
// to each event type (see job_events.h). `Info` is what the starter records
// about the running job for its progress and result texts (job_info.h).

#include <optional>
#include <utility>

#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct NoJobInfo {};

template <class Event, class Info = NoJobInfo>
struct JobSlot {
  std::optional<Receiver<Event>> receiver;  // empty while no job of this kind runs
  std::optional<StopFlag> stop;             // the running job's flag, when it is stoppable
  // Recorded by the starter. It stays readable after the final event has
  // emptied the slot, so that the result can be applied with it, and is
  // replaced by the next fill.
  Info info{};

  // A job of this kind runs (or ended without its final event).
  bool busy() const { return receiver.has_value(); }
  explicit operator bool() const { return busy(); }

  void fill(Receiver<Event> r, std::optional<StopFlag> flag = std::nullopt, Info what = Info{}) {
    receiver.emplace(std::move(r));
    stop = std::move(flag);
    info = std::move(what);
  }
  // Drops the receiving end and the flag; later sends of the job go nowhere.
  void clear() {
    receiver.reset();
    stop.reset();
  }
  // Sets the running job's flag; false when there is none to set.
  bool request_stop() const {
    if (!stop) return false;
    stop->request();
    return true;
  }
  bool stop_requested() const { return stop && stop->requested(); }

  // One try-receive. A final event empties the slot before it is handed
  // out, so that applying it may start the next job of the same kind. A
  // channel closed without a final event counts as empty: the slot stays
  // filled and the kind stays busy.
  std::optional<Event> poll() {
    if (!receiver) return std::nullopt;
    Event e{};
    if (receiver->try_recv(e) != RecvStatus::Value) return std::nullopt;
    if (is_final_event(e)) clear();
    return e;
  }

  // Whether the channel was closed while the slot is still filled (the job
  // thread ended without its final event).
  bool orphaned() const { return receiver && receiver->closed(); }
};

}  // namespace quendral
