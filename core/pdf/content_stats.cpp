/*
 * Weighs a content stream, counts its standalone "Do" operators and, only if there are any and no
 * "#" occurs, counts its names too. Both searches run over the raw bytes without parsing, so
 * matches inside strings count as well.
 */
#include "core/pdf/content_stats.h"

#include "core/pdf/pdf_lexer.h"
#include "core/pdf/syntax_cost.h"

namespace quendral::pdf {
namespace {

// A byte that glues to "Do" so that it is no operator of its own.
bool glues(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '*';
}

}  // namespace

ContentStats content_stats(std::string_view content) {
  ContentStats stats;
  const std::uint64_t cost = syntax_cost(content, true);
  const std::uint64_t extra = content.size() / 120;
  // The sum saturates, so a cost near the top cannot wrap round to a small weight.
  stats.weight = cost > UINT64_MAX - extra ? UINT64_MAX : cost + extra;
  for (std::size_t p = content.find("Do"); p != std::string_view::npos; p = content.find("Do", p + 1)) {
    if (p > 0 && glues(static_cast<unsigned char>(content[p - 1]))) continue;
    if (p + 2 < content.size() && glues(static_cast<unsigned char>(content[p + 2]))) continue;
    ++stats.do_count;
  }
  if (stats.do_count == 0 || content.find('#') != std::string_view::npos) return stats;
  std::map<std::string, std::uint64_t> names;
  for (std::size_t p = content.find('/'); p != std::string_view::npos; p = content.find('/', p + 1)) {
    std::size_t end = p + 1;
    while (end < content.size() && is_pdf_regular(static_cast<unsigned char>(content[end]))) ++end;
    ++names[std::string(content.substr(p + 1, end - p - 1))];
    // The 1,025th distinct name gives up before the move below, so a partial count never reaches
    // the caller.
    if (names.size() > 1024) return stats;
  }
  stats.names = std::move(names);
  return stats;
}

}  // namespace quendral::pdf
