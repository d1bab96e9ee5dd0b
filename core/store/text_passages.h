#pragma once
// The passages of a file's text as the store keeps them: the same cut every
// time, so that passage number n of a stored vector finds its text again.

#include <string_view>
#include <vector>

#include "core/meaning/passages.h"

namespace quendral {

// "md", "mdx" or "markdown" after the path's last ".", ASCII case ignored.
bool is_markdown_path(std::string_view path);
// The text cut into passages (Markdown headings for Markdown files).
std::vector<Passage> passages_of_text(std::string_view text, std::string_view path);
// Those passages after the sample of a long text: position i is passage
// number i in `chunks`.
std::vector<Passage> stored_passages_of_text(std::string_view text, std::string_view path);

}  // namespace quendral
