/*
 * Builds the guide's texts from translated messages and the user's key table. Steps count from 0
 * while the title shows them from 1. The key rows and the features line both take an action's
 * first key through first_key, which falls back to a dash, and rows of unavailable actions are
 * dropped.
 */
#include "app/guide/guide_texts.h"

#include <array>

#include "core/config/action.h"
#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/i18n/tr.h"
#include "app/shell/action_label.h"

namespace quendral {
namespace {

constexpr std::string_view kNoKey = "\u2014";

// The order here is the order of the rows on the page.
constexpr std::array kGuideActions = {Action::SwitchPanel, Action::Open,      Action::Copy,
                                      Action::Move,        Action::Search,    Action::SpaceView,
                                      Action::Menu,        Action::Help};

// The display text of the action's first key, or the missing-key mark.
std::string first_key(const KeyTable* keys, Action action) {
  // A null table, an action absent from it and an action with an empty key list all end in the
  // mark, so front() is not reached on an empty list.
  if (keys == nullptr) return std::string(kNoKey);
  auto it = keys->find(action);
  if (it == keys->end() || it->second.empty()) return std::string(kNoKey);
  return key_label(it->second.front());
}

}  // namespace

std::string guide_title(std::size_t step) {
  const std::string n = std::to_string(step + 1);
  std::string name;
  switch (step) {
    case 0: name = tr("guide.step1"); break;
    case 1: name = tr("guide.step2"); break;
    case 2: name = tr("guide.step3"); break;
    case 3: name = tr("guide.step4"); break;
    default: name = tr(std::string("guide.step").append(n));  // no such step: the key shows
  }
  return tr("guide.title", {{"name", name}, {"n", n}, {"of", std::to_string(kGuideSteps)}});
}

std::vector<GuideKeyRow> guide_keys_table(const KeyTable* keys, const ActionAvailability& actions) {
  std::vector<GuideKeyRow> rows;
  rows.reserve(kGuideActions.size());
  for (Action action : kGuideActions) {
    if (!actions.available(action)) continue;
    std::string key = first_key(keys, action);
    rows.push_back({action_label(action), std::move(key)});
  }
  return rows;
}

std::string guide_features_line(const KeyTable& keys) {
  return tr("guide.features_line", {{"key", first_key(&keys, Action::Help)}});
}

std::string guide_menu_line(const KeyTable& keys) {
  auto it = keys.find(Action::ActionMenu);
  // Without a key the placeholder is filled with an empty string, not with the dash used in the
  // table.
  std::string all = (it == keys.end() || it->second.empty()) ? std::string() : keys_label(keys, Action::ActionMenu);
  return tr("guide.menu_line", {{"key", all}});
}

}  // namespace quendral
