/*
 * Binds the regex module's C functions into a table and runs patterns through it. The table is set
 * up once, when the first pattern is made; a pattern keeps an opaque handle from the module, and
 * matching, replacing and destroying pass that handle back. Without a handle the calls come down
 * to no match or no replacement.
 */
#include "core/extract/byte_regex.h"

#include <optional>

#include "core/platform/program_module.h"
#include "regex_module.h"  // modules/regex: the C interface of the module

namespace quendral {
namespace {

struct RegexModule {
  decltype(&quendral_regex_api_version) version = nullptr;
  decltype(&quendral_regex_compile) compile = nullptr;
  decltype(&quendral_regex_free) free = nullptr;
  decltype(&quendral_regex_groups) groups = nullptr;
  decltype(&quendral_regex_match) match = nullptr;
  decltype(&quendral_regex_global_replace) global_replace = nullptr;
  decltype(&quendral_regex_free_text) free_text = nullptr;
};

bool fill_module(void* library, RegexModule& m) {
  if (!find_library_function(library, "quendral_regex_api_version", m.version) ||
      !find_library_function(library, "quendral_regex_compile", m.compile) ||
      !find_library_function(library, "quendral_regex_free", m.free) ||
      !find_library_function(library, "quendral_regex_groups", m.groups) ||
      !find_library_function(library, "quendral_regex_match", m.match) ||
      !find_library_function(library, "quendral_regex_global_replace", m.global_replace) ||
      !find_library_function(library, "quendral_regex_free_text", m.free_text))
    return false;
  // The version is asked only once every function is found; another version counts as a failed
  // load, since its functions might take other arguments.
  return m.version() == QUENDRAL_REGEX_API_VERSION;
}

const RegexModule* module() {
  // Loaded on the first call and kept; a failure is kept too, so later patterns do not try again.
  static const std::optional<RegexModule> loaded = []() -> std::optional<RegexModule> {
    RegexModule m;
    if (load_program_module("libquendral_regex.so", m, fill_module)) return m;
    return std::nullopt;
  }();
  return loaded ? &*loaded : nullptr;
}

// The module's match holds at most this many groups.
constexpr int kMostSpans = 16;

}  // namespace

ByteRegex::ByteRegex(std::string_view pattern, Options options) {
  const RegexModule* m = module();
  if (m == nullptr) return;
  int flags = 0;
  if (options.latin1) flags |= QUENDRAL_REGEX_LATIN1;
  if (!options.case_sensitive) flags |= QUENDRAL_REGEX_CASE_INSENSITIVE;
  if (options.dot_nl) flags |= QUENDRAL_REGEX_DOT_NL;
  handle_ = m->compile(pattern.data(), pattern.size(), flags);
  if (handle_ != nullptr) group_count_ = m->groups(handle_);
}

ByteRegex::~ByteRegex() {
  // A handle can only come from a loaded module, so module() is not null here.
  if (handle_ != nullptr) module()->free(handle_);
}

bool ByteRegex::match(std::string_view text, std::size_t start, std::size_t end, Anchor anchor,
                      std::string_view* groups, int count) const {
  // The limit on count keeps the pairs within spans, and the range is checked before the module
  // sees the text.
  if (handle_ == nullptr || count > kMostSpans || start > end || end > text.size()) return false;
  const int how = anchor == Anchor::both    ? QUENDRAL_REGEX_ANCHOR_BOTH
                  : anchor == Anchor::start ? QUENDRAL_REGEX_ANCHOR_START
                                            : QUENDRAL_REGEX_UNANCHORED;
  std::ptrdiff_t spans[2 * kMostSpans];
  if (!module()->match(handle_, text.data(), text.size(), start, end, how, spans, count)) return false;
  // Each group is a pair of start and length, not start and end: 4 and 3 give text.substr(4, 3). A
  // negative start marks a group that took no part.
  for (int i = 0; i < count; ++i)
    groups[i] = spans[2 * i] < 0 ? std::string_view()
                                 : text.substr(static_cast<std::size_t>(spans[2 * i]),
                                               static_cast<std::size_t>(spans[2 * i + 1]));
  return true;
}

int ByteRegex::global_replace(std::string* text, const ByteRegex& regex, std::string_view rewrite) {
  if (regex.handle_ == nullptr) return 0;
  const RegexModule* m = module();
  std::size_t length = 0;
  int replaced = 0;
  char* result = m->global_replace(regex.handle_, text->data(), text->size(), rewrite.data(), rewrite.size(),
                                   &length, &replaced);
  if (result == nullptr) return 0;
  // Copied before the buffer goes back to the module, whose own function frees it.
  text->assign(result, length);
  m->free_text(result);
  return replaced;
}

}  // namespace quendral
