#pragma once
// Every job sends exactly one final event. FinalEvent wraps the job's Sender:
// the body calls finish() with its result; if the body leaves without doing
// so (an early return, an exception), the destructor sends the fallback.
// run_job() also turns an escaping exception into that fallback, or into the
// failure the job makes of it.

#include <exception>
#include <functional>
#include <utility>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/unexpected_error.h"

namespace quendral {

template <class Event>
class FinalEvent {
 public:
  FinalEvent(Sender<Event> sender, std::function<Event()> fallback)
      : sender_(std::move(sender)), fallback_(std::move(fallback)) {}
  FinalEvent(const FinalEvent&) = delete;
  FinalEvent& operator=(const FinalEvent&) = delete;
  ~FinalEvent() {
    if (!sent_ && fallback_) finish(fallback_());
  }

  // Progress and other non-final events.
  bool send(Event e) const { return sender_.send(std::move(e)); }
  // The one final event; later calls are ignored.
  void finish(Event e) {
    if (sent_) return;
    sent_ = true;
    sender_.send(std::move(e));
  }
  bool finished() const { return sent_; }
  bool receiver_gone() const { return sender_.receiver_gone(); }

 private:
  Sender<Event> sender_;
  std::function<Event()> fallback_;
  bool sent_ = false;
};

// Runs body(final) and guarantees one final event even if body throws.
template <class Event, class Body>
void run_job(Sender<Event> sender, std::function<Event()> fallback, Body&& body) {
  FinalEvent<Event> final_event(std::move(sender), std::move(fallback));
  try {
    body(final_event);
  } catch (...) {
    // The destructor sends the fallback.
  }
}

// The same, for a job that can say what an exception left undone: the
// exception that ends the body becomes its unexpected_error(), and the final
// event is what `failed` makes of it. The body's own locals are gone by then
// (so are the scopes it held); whatever `failed` reads lives outside it. A
// body that returns without a final event sends the fallback as above, and
// so does a `failed` that throws in turn.
template <class Event, class Body>
void run_job(Sender<Event> sender, std::function<Event()> fallback, std::function<Event(Error)> failed,
             Body&& body) {
  FinalEvent<Event> final_event(std::move(sender), std::move(fallback));
  try {
    body(final_event);
  } catch (...) {
    try {
      if (!final_event.finished()) final_event.finish(failed(unexpected_error(std::current_exception())));
    } catch (...) {
      // The destructor sends the fallback.
    }
  }
}

}  // namespace quendral
