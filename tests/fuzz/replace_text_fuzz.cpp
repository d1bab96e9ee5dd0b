// Fuzzes replace in text: a query (flags, find, with) and a text, split at
// NUL bytes. The plan's count of changes and the apply's count of matches
// replaced must agree for any ticks, so that a ticked preview line is the
// change written; the template rewrite and its expansion must end on any
// input, and a template without "$" must come out as it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/replace/replace_matcher.h"
#include "core/replace/replace_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t unticking = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t a = rest.find('\0');
  if (a == std::string_view::npos) return 0;
  std::size_t b = rest.find('\0', a + 1);
  if (b == std::string_view::npos) return 0;
  ReplaceQuery q{std::string(rest.substr(0, a)), std::string(rest.substr(a + 1, b - a - 1)), (flags & 1) != 0,
                 (flags & 2) != 0, (flags & 4) != 0};
  const std::string_view text = rest.substr(b + 1);

  const std::string templ = replace_template(q);
  for (std::size_t i = 0; i + 1 < templ.size(); ++i)
    if (templ[i] == '$' && templ[i + 1] >= '0' && templ[i + 1] <= '9' && (i == 0 || templ[i - 1] != '$')) std::abort();
  if (q.regex && q.with.find('$') == std::string::npos && templ != q.with) std::abort();

  auto matcher = compile_replace_matcher(q);
  if (!matcher) return 0;
  // The plan's pass: every counted match numbered and previewed.
  std::uint64_t planned = 0;
  std::size_t last_end = 0;
  Status walked = (*matcher)->for_each_match(text, [&](const ReplaceMatch& m) {
    if (m.end() <= m.start() || m.start() < last_end || m.end() > text.size()) std::abort();
    last_end = m.end();
    (void)preview_change(text, m, **matcher, q, templ, 1);
    ++planned;
    return planned < 200;
  });
  if (!walked) return 0;
  // The apply's pass, with some of the planned changes unticked.
  std::set<std::uint64_t> left_out;
  for (std::uint64_t i = 0; i < planned; ++i)
    if ((unticking >> (i % 8)) & 1) left_out.insert(i);
  auto out = replace_in_text(text, **matcher, q, templ, left_out, planned);
  if (!out) std::abort();  // the same matcher over the same text cannot fail now
  if (*out && (*out)->count != planned - left_out.size()) std::abort();
  auto none = replace_in_text(text, **matcher, q, templ, {}, 0);
  if (!none || !*none || (*none)->count != 0 || (*none)->text != text) std::abort();
  return 0;
}
