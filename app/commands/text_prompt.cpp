/*
 * Serves the one-line prompt while it is open and works out archive names for it. A key arrives
 * with the prompt already taken out of the modal slot, so each path through prompt_key either puts
 * it back, edited or not, or leaves it closed. Tab in a pack prompt replaces the name's ending
 * with the next one from a fixed table, and the same table gives the format id behind the status
 * line's text.
 */
#include "app/commands/text_prompt.h"

#include <array>
#include <utility>
#include <variant>

#include "app/commands/prompt_answers.h"
#include "app/shell/app.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

struct PackFormat {
  std::string_view ending;
  std::string_view id;
};
// The order is the order in which Tab goes round. Endings must be in lower case, since
// ends_with_ci folds just the name, and each id completes a catalog key that starts with
// "archive.format_".
constexpr std::array<PackFormat, 7> kPackFormats = {{{".zip", "zip"},
                                                     {".7z", "7z"},
                                                     {".tar", "tar"},
                                                     {".tar.gz", "tar_gz"},
                                                     {".tar.bz2", "tar_bz2"},
                                                     {".tar.xz", "tar_xz"},
                                                     {".tar.zst", "tar_zst"}}};

bool ends_with_ci(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char a = s[s.size() - end.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != end[i]) return false;
  }
  return true;
}

// The format whose ending the name carries; the longest ending wins, so
// that ".tar.gz" is not taken for ".gz" nor ".tar".
std::optional<std::size_t> format_index(std::string_view name) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < kPackFormats.size(); ++i)
    if (ends_with_ci(name, kPackFormats[i].ending) &&
        (!best || kPackFormats[i].ending.size() > kPackFormats[*best].ending.size()))
      best = i;
  return best;
}

}  // namespace

void pop_last_character(std::string& text) {
  if (text.empty()) return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: for "aé", bytes 61 C3
  // A9, it goes from index 2 to 1 and the erase leaves "a".
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

std::optional<std::string> pack_format_id(std::string_view name) {
  auto i = format_index(name);
  if (!i) return std::nullopt;
  return std::string(kPackFormats[*i].id);
}

std::string next_pack_ending(std::string_view name, bool back) {
  auto i = format_index(name);
  std::string stem(name);
  std::size_t next = 0;
  if (i) {
    stem.resize(name.size() - kPackFormats[*i].ending.size());
    // Adding the size before taking 1 keeps the unsigned index from wrapping below zero: back from
    // zip is (0 + 7 - 1) % 7 = 6, tar.zst. Forward from there, (6 + 1) % 7 = 0 gives zip again.
    next = back ? (*i + kPackFormats.size() - 1) % kPackFormats.size() : (*i + 1) % kPackFormats.size();
  } else {
    next = back ? kPackFormats.size() - 1 : 0;
  }
  return stem + std::string(kPackFormats[next].ending);
}

void open_modal_prompt(App& app, std::string title, std::string label, std::string field,
                       modal::PromptPurpose purpose) {
  app.status_line.reset();
  app.prompt_warning.reset();
  app.modal.emplace(modal::Prompt{std::move(title), std::move(label), std::move(field), std::move(purpose)});
}

void prompt_key(App& app, modal::Prompt prompt, const KeyChord& key, std::optional<char32_t> typed, bool close_key) {
  using K = ChordKey::Kind;
  // Returning without the emplace at the end is what closes the prompt.
  if (close_key) return;
  if (key.key.kind == K::Enter) {
    // The slot stays empty here, so the answer can open a dialog of its own without the prompt
    // being put over it.
    apply_dialog_answer(app, std::move(prompt.purpose), prompt.field);
    return;
  }
  if (key.key.kind == K::Char && key.ctrl && !key.shift && key.key.code == U'u') {
    prompt.field.clear();
  } else if (key.key.kind == K::Backspace) {
    pop_last_character(prompt.field);
  } else if (key.key.kind == K::Tab) {
    // In other prompts Tab changes nothing, and as this branch takes the key, it is not typed into
    // the field either.
    if (std::holds_alternative<modal::purpose::PackInto>(prompt.purpose)) {
      prompt.field = next_pack_ending(prompt.field, key.shift);
      if (auto id = pack_format_id(prompt.field)) {
        const std::string format_key = std::string("archive.format_") + *id;  // one key per format
        app.status_line = tr(format_key);
      } else {
        app.status_line.reset();
      }
    }
  } else if (typed) {
    prompt.field += from_code_points(std::u32string(1, *typed));
  }
  app.modal.emplace(std::move(prompt));
}

}  // namespace quendral
