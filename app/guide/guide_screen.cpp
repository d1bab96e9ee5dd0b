/*
 * Adapts the guide to the modal screen interface, passing its one GuideState to the key, close and
 * draw functions and turning the key handler's bool into Stay or Leave.
 */
#include "app/guide/guide_screen.h"

#include "app/guide/first_run_guide.h"

namespace quendral::modal {

KeyAnswer FirstRunGuide::key(App& app, const KeyChord& key) {
  return first_run_guide(app, guide, key) ? KeyAnswer::Stay : KeyAnswer::Leave;
}

KeyAnswer FirstRunGuide::close(App&) {
  close_first_run_guide(guide);
  return KeyAnswer::Leave;
}

std::optional<term::Position> FirstRunGuide::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_guide(buffer, area, app, guide);
  return std::nullopt;
}

}  // namespace quendral::modal
