/*
 * Picks and labels the keys shown for an action: all of them joined, or a single one for a hint.
 * The single choice falls back in steps, from a Ctrl key the terminal passes, to any key it
 * passes, to the first key listed. The tests look at the text as written, and key_label is applied
 * last.
 */
#include "core/config/key_display.h"

#include "core/base/ascii_case.h"
#include "core/config/key_chord.h"

namespace quendral {
namespace {

bool starts_with_ctrl(std::string_view text) {
  constexpr std::string_view kCtrl = "ctrl+";
  if (text.size() < kCtrl.size()) return false;
  for (std::size_t i = 0; i < kCtrl.size(); ++i) {
    char c = text[i];
    c = ascii_lower(c);
    if (c != kCtrl[i]) return false;
  }
  return true;
}

bool is_ascii_punctuation(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

const std::vector<std::string>* texts_of(const KeyTable& keys, Action action) {
  auto it = keys.find(action);
  return it == keys.end() ? nullptr : &it->second;
}

}  // namespace

std::string keys_label(const KeyTable& keys, Action action) {
  const auto* texts = texts_of(keys, action);
  if (texts == nullptr || texts->empty()) return "\u2014";
  std::string out;
  for (const std::string& text : *texts) {
    if (!out.empty()) out += " / ";
    out += key_label(text);
  }
  return out;
}

bool terminal_passes_key(std::string_view text) {
  // "ctrl+" fills indexes 0 to 4, so size 6 means one byte follows: "Ctrl+." has '.' at index 5
  // and gives false, while "ctrl+alt+." has 10 bytes and passes.
  return !(starts_with_ctrl(text) && text.size() == 6 && is_ascii_punctuation(text[5]));
}

std::optional<std::string> terminal_key_of_action(const KeyTable& keys, Action action) {
  const auto* texts = texts_of(keys, action);
  if (texts == nullptr || texts->empty()) return std::nullopt;
  for (const std::string& text : *texts)
    if (terminal_passes_key(text)) return key_label(text);
  // No key passes the terminal, so the first one still stands for the action.
  return key_label(texts->front());
}

std::optional<std::string> display_key_of_action(const KeyTable& keys, Action action) {
  if (const auto* texts = texts_of(keys, action)) {
    for (const std::string& text : *texts)
      if (starts_with_ctrl(text) && terminal_passes_key(text)) return key_label(text);
  }
  return terminal_key_of_action(keys, action);
}

}  // namespace quendral
