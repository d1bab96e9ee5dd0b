#pragma once
// The Space view's measuring job: the walk of core/space on a thread of its
// own, its counters read by the view on every frame, its one final event
// carrying the tree (or that it stopped) to the view.

namespace quendral {

struct App;
namespace modal {
struct SpaceView;
}

// Starts measuring the view's folder with fresh counters; a tree it holds
// stays until the new one replaces it. The view must stand where it stays
// (in the slot, or about to go back into it), since the job ends with it.
void start_space_measurement(App& app, modal::SpaceView& view);

}  // namespace quendral
