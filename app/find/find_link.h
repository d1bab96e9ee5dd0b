#pragma once
// The App's side of the find worker: a lasting stream in the job registry
// that keeps the sending end of the worker's requests and the generations
// sent and received, and applies every result batch in the pass it arrives
// (one of an older request is noted and dropped; a request may have two,
// its names and words, then the whole answer). The requests of a pass
// leave at its end, only the newest. While the dialog is open it also sends
// the request again when the helper's index state changes, and when the
// search settings it was asked under changed (a setting saved from the
// dialog), so that its results follow them. It keeps the dialog's offer
// too (find_offer.h): worked out again at most once a second while the
// dialog is open.

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/find/find_events.h"
#include "app/find/find_rows.h"
#include "app/find/find_worker.h"
#include "app/shell/jobs.h"
#include "core/config/search_config.h"

namespace quendral {

struct FindDialog;

inline constexpr std::chrono::milliseconds kEarlierResultsKept{400};

class FindLink : public ChannelJob<FindResultBatch> {
 public:
  explicit FindLink(Sender<FindWorkerRequest> requests);

  // Keeps the request for the end of the pass, in place of one kept
  // before: changes made in one pass (keys typed ahead, a paste) reach the
  // worker as one request, the newest, so its settling starts once.
  void send(FindWorkerRequest request) { waiting_ = std::move(request); }
  // Sends the request kept, without waiting; a worker that is gone drops it
  // silently. The pump does this at the end of every pass.
  void flush(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  std::uint64_t generation_sent = 0;
  std::uint64_t generation_seen = 0;
  // The request whose results the dialog holds. While a newer one is waited
  // for, the dialog says it is searching; once it has been waited for
  // longer than kEarlierResultsKept, the earlier results are no longer
  // shown (a burst of typing keeps them meanwhile, rather than blanking the
  // list at every key).
  std::uint64_t generation_shown = 0;
  std::optional<std::chrono::steady_clock::time_point> awaited_since;
  bool earlier_results_hidden = false;
  bool awaiting() const { return generation_shown != generation_sent; }
  // The helper's index state the dialog's results were last asked under.
  std::optional<std::uint8_t> helper_state;
  // The search settings the last request was sent under.
  std::optional<SearchConfig> asked_under;
  // The advice the dialog offers, and when it was worked out.
  std::optional<FindOffer> offer;
  std::optional<std::chrono::steady_clock::time_point> offer_time;
  // The dialog is open: the run loop wakes when the offer falls due again,
  // since the look it comes from tells no one when it is done.
  bool offer_open = false;
  std::optional<std::chrono::steady_clock::time_point> next_due() const override;

 protected:
  void on_event(App& app, FindResultBatch batch) override;
  bool on_pass(App& app) override;

 private:
  // Puts the batch's results in the open dialog, keeping the cursor on its
  // row when the user moved it.
  void show(App& app, FindDialog& dialog, FindResultBatch batch);

  Sender<FindWorkerRequest> requests_;
  std::optional<FindWorkerRequest> waiting_;
  // Results that came while the dialog stood behind the viewer or the
  // editor it opened (the second turn of a find among them): shown when
  // it is back, unless a newer request was sent meanwhile.
  std::optional<FindResultBatch> held_;
};

// Starts the worker thread of the run with `answer`, and its link.
void start_find_worker(App& app, FindAnswerer answer);

// Sends the open dialog's request with a new generation: its whole query,
// the scope (the active panel's folder when only there), the chip's kind and
// the rows wanted (5 for the kind all, else the most hits of the settings).
// Nothing without the worker. The keys send for the dialog they hold
// outside the slot; the pump for the dialog in the slot.
void send_find_request(App& app, const FindDialog& dialog);
void send_find_request(App& app);

}  // namespace quendral
