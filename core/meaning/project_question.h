#pragma once
// Whether a question to Ask is about a project as a whole (what a
// repository does, which libraries it uses): words of four lists, in the
// languages of the catalog, found at word starts.

#include <span>
#include <string_view>

namespace quendral {

// Some word of the list occurs in `text` at a word start (anywhere for a
// word in kana, CJK ideographs or Hangul); a word of fewer than five
// characters not ending in a space must also end at a word end.
bool text_has_any_word(std::string_view text, std::span<const std::string_view> words);

// The four lists: asking what or for an explanation (A); a project,
// repository, code or folder (B); an overview (C); architecture,
// dependencies, libraries, technology (D).
std::span<const std::string_view> project_words_what();
std::span<const std::string_view> project_words_project();
std::span<const std::string_view> project_words_overview();
std::span<const std::string_view> project_words_stack();

// Of a lower-cased question: (A and B) or C or D.
bool wants_project_overview(std::string_view lowered_question);

}  // namespace quendral
