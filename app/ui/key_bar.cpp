/*
 * Lays out and paints the row of function keys in three steps. key_bar_keys takes the keys and
 * their labels from the key map, key_bar_label_widths divides the columns among the labels, and
 * draw_key_bar writes number and label in turn from left to right. Labels and widths are matched
 * by index, so both have to come from the same key list.
 */
#include "app/ui/key_bar.h"

#include <algorithm>
#include <numeric>

#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"
#include "app/shell/action_label.h"

namespace quendral {
namespace {

// The action the key runs, when it is one this build and machine offer.
std::optional<Action> bound_action(const KeyMap& key_map, const ActionAvailability& actions, uint8_t number) {
  auto it = key_map.find(KeyChord{ChordKey::f(number), false, false, false});
  if (it == key_map.end() || !actions.available(it->second)) return std::nullopt;
  return it->second;
}

std::string key_label_of(Action action) {
  switch (action) {
    case Action::Move: return tr("tui.keybar.move");
    case Action::NewFolder: return tr("tui.keybar.new_folder");
    case Action::Menu: return tr("tui.keybar.menu");
    default: return action_label(action);
  }
}

size_t number_width(const KeyBarKey& key) { return std::to_string(key.number).size(); }

}  // namespace

std::vector<KeyBarKey> key_bar_keys(const KeyMap& key_map, const ActionAvailability& actions) {
  std::vector<KeyBarKey> keys;
  // F1 to F10 keep their place with an empty label when they run nothing. F11 and F12 drop out
  // singly: with just F12 bound the list has 11 keys.
  for (uint8_t n = 1; n <= 12; ++n) {
    auto action = bound_action(key_map, actions, n);
    if (n > 10 && !action) continue;
    keys.push_back(KeyBarKey{n, action ? key_label_of(*action) : std::string()});
  }
  return keys;
}

std::vector<size_t> key_bar_label_widths(const std::vector<KeyBarKey>& keys, size_t width) {
  const size_t n = keys.size();
  std::vector<size_t> given(n, 0);
  if (n == 0) return given;
  std::vector<size_t> natural(n);
  for (size_t i = 0; i < n; ++i) natural[i] = text_width(keys[i].label);

  // Equal slots, the last key taking what the rounding leaves.
  const size_t slot = width / n;
  bool all_fit = true;
  for (size_t i = 0; i < n; ++i) {
    // 85 columns for 10 keys make slots of 8; the last key gets 85 - 72 = 13, of which its two
    // digits leave 11.
    const size_t key_columns = i + 1 < n ? slot : width - slot * (n - 1);
    const size_t digits = number_width(keys[i]);
    given[i] = key_columns > digits ? key_columns - digits : 0;
    all_fit = all_fit && natural[i] <= given[i];
  }
  if (all_fit) return given;

  // The room the numbers leave, shared under a common cap.
  size_t digits_total = 0;
  for (const auto& key : keys) digits_total += number_width(key);
  const size_t space = width > digits_total ? width - digits_total : 0;
  // Labels of 3, 10 and 12 columns with 20 to share: caps from 12 to 9 come to more than 20, cap 8
  // gives 3 + 8 + 8 = 19, and 1 is left.
  size_t cap = *std::max_element(natural.begin(), natural.end());
  auto capped_total = [&](size_t c) {
    size_t sum = 0;
    for (size_t w : natural) sum += std::min(w, c);
    return sum;
  };
  while (cap > 0 && capped_total(cap) > space) --cap;
  for (size_t i = 0; i < n; ++i) given[i] = std::min(natural[i], cap);
  size_t rest = space - capped_total(cap);

  // What is left goes first to the labels that lack the least.
  std::vector<size_t> short_of;
  for (size_t i = 0; i < n; ++i)
    if (given[i] < natural[i]) short_of.push_back(i);
  // In that example the second label lacks 2 columns and the third 4, so the spare one goes to the
  // second. Equals stay in key order.
  std::stable_sort(short_of.begin(), short_of.end(),
                   [&](size_t a, size_t b) { return natural[a] - given[a] < natural[b] - given[b]; });
  // Columns remain after this loop only when every label is whole; the round below then spreads
  // them as padding, so the widths add up to `space`.
  for (size_t i : short_of) {
    const size_t more = std::min(rest, natural[i] - given[i]);
    given[i] += more;
    rest -= more;
  }
  // Then one column at a time, round the keys.
  for (size_t i = 0; rest > 0; i = (i + 1) % n, --rest) ++given[i];
  return given;
}

void draw_key_bar(term::Buffer& buffer, const KeyMap& key_map, const ActionAvailability& actions, const Theme& theme,
                  term::Rect band) {
  if (band.empty()) return;
  const std::vector<KeyBarKey> keys = key_bar_keys(key_map, actions);
  const std::vector<size_t> widths = key_bar_label_widths(keys, band.width);
  const term::Style number_style = theme_style(theme.keybar_num);
  const term::Style label_style = theme_style(theme.keybar_label);
  uint16_t x = band.x;
  const uint16_t end = band.right();
  for (size_t i = 0; i < keys.size() && x < end; ++i) {
    x = buffer.set_stringn(x, band.y, std::to_string(keys[i].number), end - x, number_style);
    // On a narrow band the number can use up the last columns, which leaves none for its label.
    if (x >= end) break;
    x = buffer.set_stringn(x, band.y, pad_or_cut_to_width(keys[i].label, widths[i]), end - x, label_style);
  }
}

}  // namespace quendral
