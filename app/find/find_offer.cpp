/*
 * Turns what is known of the model servers into at most one offer for the find dialog, finds out
 * on a job's thread whether Ask's model can be used, and saves an offer the user takes.
 * keep_find_offer works out a fresh offer, compares it with the one in FindLink and swaps it in
 * with the cursor held on its row. The check leaves its result in the session's Ask conversation,
 * where model_checked remembers which model it was started for.
 */
#include "app/find/find_offer.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/find/find_rows.h"
#include "app/settings/save_setting.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/i18n/render.h"
#include "core/meaning/ask_model_check.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/chat_speed.h"
#include "app/shell/chat_speed_probe.h"
#include "core/models/speed_advice.h"

namespace quendral {
namespace {

// What the check found: why the model cannot answer, or nothing.
struct AskModelAnswer {
  std::optional<std::string> problem;
};
// The check sends one answer and no progress, so its first event is also its last.
bool is_final_event(const AskModelAnswer&) { return true; }

class AskModelCheck : public ChannelJob<AskModelAnswer> {
 public:
  AskModelCheck() : ChannelJob(JobTraits{.quick_answers = true, .ends_unseen = true}, std::string()) {}

 protected:
  void on_final(App& app, AskModelAnswer answer) override {
    // An empty string means checked and no problem found, which differs from the state without a
    // value that check_ask_model_when_changed sets while the answer is still out.
    app.session().ask.model_problem = answer.problem.value_or(std::string());
  }
  // A check that ended without an answer changes nothing.
  void lost(App&) override {}
};

std::optional<FindOffer> first_offer(App& app, const SearchConfig& search) {
  // With no ask_model set, only search by meaning on the builtin engine is worth a look; otherwise
  // the speed probe is not started either.
  const bool looks = !search.ask_model.empty() || (search.meaning && search.meaning_engine == "builtin");
  if (!looks) return std::nullopt;
  const std::shared_ptr<const LookResult> look = look_for_model_servers_cached(false, search);
  // No look to go by yet gives no offer; the next round, a second later, asks again.
  if (!look) return std::nullopt;
  start_chat_speed_probe(app);  // the built-in models' speed, measured once; the next offer knows it
  for (ModelSpeedAdvice& advice : model_speed_advice(search, *look, chat_speed_if_measured())) {
    // The first advice that is about Ask, is no mere tip and has a short text wins, so the order
    // of the advice decides.
    if (!advice.about_ask || advice.tip || advice.short_text.empty()) continue;
    return FindOffer{std::move(advice.short_text), std::move(advice.button), std::move(advice.changes),
                     advice.about_ask};
  }
  return std::nullopt;
}

}  // namespace

bool keep_find_offer(App& app, FindLink& link, std::chrono::steady_clock::time_point now) {
  if (link.offer_time && now >= *link.offer_time && now - *link.offer_time < kOfferEvery) return false;
  // Noted before the comparison, so that an unchanged offer also waits its full second.
  link.offer_time = now;
  std::optional<FindOffer> offer = first_offer(app, app.looks().config.search);
  if (offer == link.offer) return false;
  // The offer's row comes and goes above the results: the row the user
  // chose stays chosen.
  std::optional<Modal>& slot = app.screens().modal;
  modal::Find* find = slot ? slot->as<modal::Find>() : nullptr;
  FindDialog* dialog = find != nullptr && find->dialog.pane == FindPane::List ? &find->dialog : nullptr;
  std::vector<FindRow> before;
  // Must be taken before link.offer changes, since the offer is itself among the rows.
  if (dialog != nullptr) before = find_result_rows(app, *dialog);
  link.offer = std::move(offer);
  if (dialog != nullptr)
    if (const std::optional<std::size_t> at = kept_find_row(before, dialog->cursor, find_result_rows(app, *dialog)))
      dialog->cursor = *at;
  return true;
}

void check_ask_model_when_changed(App& app) {
  const SearchConfig& search = app.looks().config.search;
  AskConversation& ask = app.session().ask;
  if (!search.meaning || search.ask_model.empty() || ask.model_checked == search.ask_model) return;
  // Set when the check starts, not when it ends, so that further calls meanwhile do not start a
  // second one for the same model.
  ask.model_checked = search.ask_model;
  ask.model_problem.reset();
  // A check of a model chosen before goes on, unheard.
  if (AskModelCheck* older = app.jobs().find<AskModelCheck>()) older->receiver() = Receiver<AskModelAnswer>();
  // The settings are captured by copy: the check runs on its own thread, where a reference to the
  // live configuration could change or dangle.
  app.jobs().start(std::make_unique<AskModelCheck>(), [search](Sender<AskModelAnswer> sender) {
    const Status usable = check_ask_model(search, false);
    (void)sender.send(AskModelAnswer{usable ? std::nullopt : std::optional(render(usable.error()))});
  });
}

void take_find_offer(App& app, const FindOffer& offer) {
  SettingOffer setting;
  setting.about_ask = offer.about_ask;
  if (offer.button) {
    SettingChanges changes;
    for (const auto& [key, value] : offer.changes) changes.emplace(key, SettingValue(value));
    setting.changes = std::move(changes);
  }
  save_setting(app, setting);
}

}  // namespace quendral
