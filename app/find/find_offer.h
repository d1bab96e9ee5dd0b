#pragma once
// What the find dialog learns of the models while it is open: the first
// piece of speed advice about them, worked out from the shared look for
// model servers at most once a second and offered as a row after the Ask
// row; and whether Ask's model can answer at all, checked on a thread of
// its own whenever ask_model changes. Neither waits on the run loop.

#include <chrono>

namespace quendral {

struct App;

// How often the offer is worked out while the dialog is open.
inline constexpr std::chrono::seconds kOfferEvery{1};

struct FindOffer;
class FindLink;

// Works the offer out again when a second has passed since the last time.
// True when the offer changed.
bool keep_find_offer(App& app, FindLink& link, std::chrono::steady_clock::time_point now);

// Starts the check of ask_model when search by meaning is on and the model
// differs from the one checked last; the answer becomes the Ask model's
// problem (empty: none) when it arrives.
void check_ask_model_when_changed(App& app);

// Enter on the offer: its changes saved as the Settings screen saves them,
// or, without a button, the Settings screen on the setting to choose.
void take_find_offer(App& app, const FindOffer& offer);

}  // namespace quendral
