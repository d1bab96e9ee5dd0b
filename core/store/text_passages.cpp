#include "core/store/text_passages.h"

#include "core/base/ascii_case.h"

namespace quendral {

bool is_markdown_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
  return ext == "md" || ext == "mdx" || ext == "markdown";
}

std::vector<Passage> passages_of_text(std::string_view text, std::string_view path) {
  return split_text_into_passages(text, is_markdown_path(path));
}

std::vector<Passage> stored_passages_of_text(std::string_view text, std::string_view path) {
  std::vector<Passage> list = passages_of_text(text, path);
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].starts) marked.push_back(i);
  const auto mask = sample_passage_mask(list.size(), marked);
  if (!mask) return list;
  std::vector<Passage> kept;
  kept.reserve(kSampledPassages);
  for (std::size_t i = 0; i < list.size(); ++i)
    if ((*mask)[i]) kept.push_back(std::move(list[i]));
  return kept;
}

}  // namespace quendral
