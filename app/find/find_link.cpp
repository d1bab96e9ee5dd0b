/*
 * Carries queries from the find dialog to its worker and the results back. Each request gets the
 * next generation number, and only a batch bearing the newest one is shown, or held while the
 * dialog is not in front. Each pass also asks again when the helper's state or the search settings
 * change, and hides earlier results once an answer is too long in coming; next_due tells when a
 * pass is needed for a timed step.
 */
#include "app/find/find_link.h"

#include "app/shell/helper_status.h"

#include <memory>
#include <utility>

#include "app/find/ask_start.h"
#include "app/find/find_dialog.h"
#include "app/find/find_offer.h"
#include "app/find/find_rows.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/helper/helper_client.h"

namespace quendral {

namespace {

constexpr JobTraits kFindLinkTraits{.drains = true, .lasting = true};

modal::Find* open_find(App& app) {
  std::optional<Modal>& slot = app.screens().modal;
  return slot ? slot->as<modal::Find>() : nullptr;
}

}  // namespace

FindLink::FindLink(Sender<FindWorkerRequest> requests) : ChannelJob(kFindLinkTraits, "find"), requests_(std::move(requests)) {}

void FindLink::on_event(App& app, FindResultBatch batch) {
  generation_seen = batch.generation;
  // With request 7 sent, a batch for 6 is stale and leaves no more than its number in
  // generation_seen.
  if (batch.generation != generation_sent) return;
  generation_shown = batch.generation;
  awaited_since.reset();
  earlier_results_hidden = false;
  modal::Find* find = open_find(app);
  if (find == nullptr) {
    // A later batch replaces this one; on_pass shows it once the dialog is back, unless a newer
    // request was sent by then.
    held_ = std::move(batch);
    return;
  }
  show(app, find->dialog, std::move(batch));
}

void FindLink::show(App& app, FindDialog& dialog, FindResultBatch batch) {
  const FindRowsContext context = find_rows_context(app);
  const std::vector<FindRow> rows = find_result_rows(context, dialog.query, dialog.kind, batch.found);
  std::optional<std::size_t> kept;
  // Finds the old selection among the new rows, so it has to run before dialog.results is
  // overwritten.
  if (dialog.cursor_moved)
    kept = kept_find_row(find_result_rows(context, dialog.query, dialog.kind, dialog.results), dialog.cursor, rows);
  dialog.results = std::move(batch.found);
  if (kept) {
    dialog.cursor = *kept;
    return;
  }
  dialog.cursor = first_find_cursor(rows, dialog.query);
  dialog.cursor_moved = false;
  dialog.first_row = 0;
}

void FindLink::flush(std::chrono::steady_clock::time_point now) {
  if (!waiting_) return;
  (void)requests_.send(*std::exchange(waiting_, std::nullopt));
  // The clock runs from the first request still unanswered: with sends at 0 and 80 ms it counts
  // from 0, so steady typing does not put off the hiding.
  if (!awaited_since) awaited_since = now;
}

bool FindLink::on_pass(App& app) {
  bool changed = false;
  if (held_) {
    if (modal::Find* find = open_find(app)) {
      if (held_->generation == generation_sent) show(app, find->dialog, std::move(*held_));
      held_.reset();
      changed = true;
    }
  }
  if (open_find(app) != nullptr && app.session().helper) {
    const auto state = static_cast<std::uint8_t>(helper_status_now(app).state);
    if (helper_state != state) {
      // The first state seen is only noted; a later change searches again, as the helper may now
      // answer differently.
      const bool known = helper_state.has_value();
      helper_state = state;
      if (known) send_find_request(app);
    }
  }
  // Sending stores the current settings in asked_under, so one change of them asks again once.
  if (open_find(app) != nullptr && asked_under && *asked_under != app.looks().config.search) send_find_request(app);
  const auto now = std::chrono::steady_clock::now();
  flush(now);
  if (awaiting() && awaited_since && !earlier_results_hidden && now - *awaited_since >= kEarlierResultsKept) {
    earlier_results_hidden = true;
    changed = open_find(app) != nullptr;
  }
  const modal::Find* find = open_find(app);
  // Called without a dialog too, which is what lets the client go.
  keep_chat_client_open(app, find != nullptr && (find->dialog.pane == FindPane::Answer ||
                                                 effective_find_kind(find->dialog) == QueryKind::Ask));
  offer_open = find != nullptr;
  if (!offer_open) return changed;
  check_ask_model_when_changed(app);
  // Stands left of the || so that it runs even when changed is already true.
  return keep_find_offer(app, *this, now) || changed;
}

// The earlier of the next offer time and the moment of hiding: due in 3 s and 1 s, it gives the
// latter. None when the last pass found no dialog.
std::optional<std::chrono::steady_clock::time_point> FindLink::next_due() const {
  std::optional<std::chrono::steady_clock::time_point> due;
  if (offer_open && offer_time) due = *offer_time + kOfferEvery;
  if (offer_open && awaiting() && awaited_since && !earlier_results_hidden) {
    const auto hide_at = *awaited_since + kEarlierResultsKept;
    if (!due || hide_at < *due) due = hide_at;
  }
  return due;
}

void start_find_worker(App& app, FindAnswerer answer) {
  auto [requests_tx, requests_rx] = make_channel<FindWorkerRequest>();
  auto link = std::make_unique<FindLink>(std::move(requests_tx));
  // Opened before the link is moved into the jobs, which leaves this pointer empty.
  Sender<FindResultBatch> results = link->open();
  app.jobs().add(std::move(link));
  // The thread body is copied around as a std::function: the receiving
  // end travels in a shared holder.
  auto receiving = std::make_shared<Receiver<FindWorkerRequest>>(std::move(requests_rx));
  app.jobs().launch([receiving, results = std::move(results), answer = std::move(answer)]() mutable {
    find_worker(std::move(*receiving), std::move(results), std::move(answer));
  });
}

void send_find_request(App& app) {
  if (modal::Find* find = open_find(app)) send_find_request(app, find->dialog);
}

void send_find_request(App& app, const FindDialog& dialog) {
  FindLink* link = app.jobs().find<FindLink>();
  if (link == nullptr) return;
  FindWorkerRequest request;
  request.find.query = dialog.query;
  if (dialog.only_here) request.find.scope = app.panels().active_panel().path;
  // Converted by number, so both enums must list their kinds in the same order.
  request.find.kind = static_cast<helper::FindKind>(static_cast<int>(dialog.kind));
  // A prefix in the query counts over the chip, so a query can get max_results even with the chip
  // on All.
  request.find.rows = effective_find_kind(dialog) == QueryKind::All ? 5 : app.looks().config.search.max_results;
  request.generation = ++link->generation_sent;
  link->asked_under = app.looks().config.search;
  link->send(std::move(request));
}

}  // namespace quendral
