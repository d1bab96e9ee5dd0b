#include "core/tools/adoc_inline_text.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/utf8.h"
#include "core/platform/loaded_pcre2.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

struct Rule {
  const char* pattern;
  const char* replacement;
};

// In the order they are applied.
constexpr std::array<Rule, 20> kRules{{
    {R"(<<[^,>]*,\s*([^>]+)>>)", "$1"},                             // cross reference with a text
    {R"(<<([^>]+)>>)", "$1"},                                       // cross reference
    {R"(xref:[^\[\s]*\[([^\]]*)\])", "$1"},                         // xref macro
    {R"(link:([^\[\s]+)\[\])", "$1"},                               // link without a text
    {R"(link:([^\[\s]+)\[([^\]]+)\])", "$2 ($1)"},                  // link with a text
    {R"(((?:https?|ftp|mailto)://?[^\[\s]+)\[\])", "$1"},           // bare address, empty brackets
    {R"(((?:https?|ftp|mailto)://?[^\[\s]+)\[([^\]]+)\])", "$2 ($1)"},  // bare address with a text
    {R"(footnote:[^\[]*\[([^\]]*)\])", " ($1)"},                    // footnote
    {R"((?:kbd|btn|pass):\[([^\]]*)\])", "$1"},                     // keyboard, button, pass-through
    {R"(menu:([^\[]+)\[([^\]]*)\])", "$1 > $2"},                    // menu
    {R"(image:[^\[\s]+\[([^\],]*)[^\]]*\])", "$1"},                 // inline picture
    {R"(\*\*([^*]+)\*\*)", "$1"},                                   // unconstrained strong
    {R"(__([^_]+)__)", "$1"},                                       // unconstrained emphasis
    {R"(``([^`]+)``)", "$1"},                                       // unconstrained monospace
    {R"(##([^#]+)##)", "$1"},                                       // unconstrained highlight
    {R"((^|[^\w*])\*([^*\s][^*]*?)\*($|[^\w*]))", "$1$2$3"},        // constrained strong
    {R"((^|[^\w_])_([^_\s][^_]*?)_($|[^\w_]))", "$1$2$3"},          // constrained emphasis
    {R"(`\+?([^`]+?)\+?`)", "$1"},                                  // monospace, literal too
    {R"((^|[^\w#])#([^#\s][^#]*?)#($|[^\w#]))", "$1$2$3"},          // constrained highlight
    {R"(\[[.#][^\]]*\]#([^#]+)#)", "$1"},                           // highlight with a role or id
}};

constexpr char kAttributeReference[] = R"(\{([\w-]+)\})";

// "\w" and "\s" in their Unicode sense, "$" only at the very end.
constexpr std::uint32_t kOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

struct Compiled {
  const Pcre2Library* lib = nullptr;
  std::array<pcre2_code_8*, kRules.size()> rules{};
  pcre2_code_8* attribute = nullptr;
};

pcre2_code_8* compile(const Pcre2Library& lib, const char* pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  return lib.pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(pattern), PCRE2_ZERO_TERMINATED, kOptions, &error, &offset,
                             nullptr);
}

// The rules, compiled once on first use; none without PCRE2.
const Compiled* compiled_rules() {
  static std::once_flag once;
  static Compiled table;
  static bool ready = false;
  std::call_once(once, [] {
    Result<const Pcre2Library*> lib = pcre2_library();
    if (!lib) return;
    table.lib = *lib;
    for (std::size_t i = 0; i < kRules.size(); ++i) table.rules[i] = compile(**lib, kRules[i].pattern);
    table.attribute = compile(**lib, kAttributeReference);
    ready = table.attribute != nullptr;
    for (pcre2_code_8* code : table.rules) ready = ready && code != nullptr;
  });
  return ready ? &table : nullptr;
}

// Every match of `code` in `text` replaced, left to right.
std::optional<std::string> substitute_all(const Pcre2Library& lib, pcre2_code_8* code, const std::string& text,
                                          const char* replacement) {
  constexpr std::uint32_t kHow =
      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
  std::string out(text.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    const int rc = lib.pcre2_substitute_8(code, reinterpret_cast<PCRE2_SPTR8>(text.data()), text.size(), 0, kHow,
                                          nullptr, nullptr, reinterpret_cast<PCRE2_SPTR8>(replacement),
                                          PCRE2_ZERO_TERMINATED, reinterpret_cast<PCRE2_UCHAR8*>(out.data()), &length);
    if (rc >= 0) {
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
    out.assign(length + 1, '\0');
  }
  return std::nullopt;
}

std::string fill_attributes(const Pcre2Library& lib, pcre2_code_8* code, const std::string& text,
                            const AsciidocAttributes& attributes) {
  std::unique_ptr<pcre2_match_data_8, decltype(lib.pcre2_match_data_free_8)> data(
      lib.pcre2_match_data_create_from_pattern_8(code, nullptr), lib.pcre2_match_data_free_8);
  if (!data) return text;
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const int rc = lib.pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(text.data()), text.size(), at, 0,
                                     data.get(), nullptr);
    if (rc < 2) break;
    const PCRE2_SIZE* v = lib.pcre2_get_ovector_pointer_8(data.get());
    out.append(text, at, v[0] - at);
    const std::string_view name(text.data() + v[2], v[3] - v[2]);
    auto found = attributes.find(name);
    if (found != attributes.end()) out += found->second;
    else out.append(text, v[0], v[1] - v[0]);
    at = v[1];
  }
  if (at < text.size()) out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

std::string asciidoc_inline_to_text(std::string_view text, const AsciidocAttributes& attributes) {
  std::string current = to_valid_utf8(text);
  const Compiled* rules = compiled_rules();
  if (!rules) return current;
  for (std::size_t i = 0; i < kRules.size(); ++i)
    if (std::optional<std::string> next = substitute_all(*rules->lib, rules->rules[i], current, kRules[i].replacement))
      current = std::move(*next);
  return fill_attributes(*rules->lib, rules->attribute, current, attributes);
}

std::string asciidoc_inline_text(std::string_view text, const AsciidocAttributes& attributes) {
  std::string current = to_valid_utf8(text);
  const Compiled* rules = compiled_rules();
  if (!rules) return current;
  current = fill_attributes(*rules->lib, rules->attribute, current, attributes);
  for (std::size_t i = 0; i < kRules.size(); ++i)
    if (std::optional<std::string> next = substitute_all(*rules->lib, rules->rules[i], current, kRules[i].replacement))
      current = std::move(*next);
  return current;
}

std::vector<std::string> asciidoc_cells_to_text(std::string_view text, std::string_view separator,
                                                const AsciidocAttributes& attributes) {
  std::vector<std::string> cells;
  if (separator.empty()) {
    cells.push_back(asciidoc_inline_to_text(trim_white_space(text), attributes));
    return cells;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    cells.push_back(asciidoc_inline_to_text(trim_white_space(piece), attributes));
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  return cells;
}

}  // namespace quendral
