#include "core/replace/replace_matcher.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/platform/loaded_pcre2.h"

namespace quendral {

namespace {

// Keeps a runaway pattern from working forever on one file.
constexpr std::uint32_t kMatchLimit = 50'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;

std::string pcre2_words(const Pcre2Library& lib, int code) {
  PCRE2_UCHAR buffer[256];
  int n = lib.pcre2_get_error_message_8(code, buffer, sizeof buffer);
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every character with a meaning in the pattern syntax escaped. A
// backslash before any ASCII character that is not a letter or digit makes
// it literal; letters, digits and everything beyond ASCII are literal
// already.
std::string escape_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !is_word_byte(c) && c != '\0') out += '\\';
    if (c == '\0') {
      out += "\\x{0}";
      continue;
    }
    out += c;
  }
  return out;
}

// Where the piece of pattern at `i` ends when it is an escape, a quoted run
// (\Q…\E) or a character class, whose characters mean nothing outside
// them; `i` itself for anything else.
std::size_t after_literal_piece(std::string_view p, std::size_t i) {
  const std::size_t n = p.size();
  if (p[i] == '\\') {
    if (i + 1 < n && p[i + 1] == 'Q') {
      std::size_t e = p.find("\\E", i + 2);
      return e == std::string_view::npos ? n : e + 2;
    }
    return std::min(n, i + 2);
  }
  if (p[i] != '[') return i;
  std::size_t j = i + 1;
  if (j < n && p[j] == '^') ++j;
  if (j < n && p[j] == ']') ++j;
  while (j < n && p[j] != ']') {
    if (p[j] == '\\') {
      j += 2;
      continue;
    }
    if (p[j] == '[' && j + 1 < n && p[j + 1] == ':') {
      std::size_t e = p.find(":]", j + 2);
      if (e != std::string_view::npos) {
        j = e + 2;
        continue;
      }
    }
    ++j;
  }
  return std::min(n, j + 1);
}

// What a linear-time engine cannot do and this one could: look-around,
// the backtracking verbs and \K. Back-references are asked of the compiled
// pattern instead.
std::optional<std::string> construct_refused(std::string_view p) {
  for (std::size_t i = 0; i < p.size();) {
    if (p.substr(i).starts_with("\\K")) return std::string("\\K is not supported");
    if (std::size_t to = after_literal_piece(p, i); to != i) {
      i = to;
      continue;
    }
    std::string_view rest = p.substr(i);
    if (rest.starts_with("(?=") || rest.starts_with("(?!") || rest.starts_with("(?<=") || rest.starts_with("(?<!"))
      return std::string("look-around, including look-ahead and look-behind, is not supported");
    if (rest.starts_with("(*")) return std::string("backtracking control verbs are not supported");
    ++i;
  }
  return std::nullopt;
}

// The engine takes a CR before LF for a line end of its own, so its ^ and
// $ would also hold between the two. Every ^ and $ outside a class or an
// escape is made to refuse that one place: a CR LF pair ends a line once.
std::string anchors_outside_crlf(std::string_view p) {
  static constexpr std::string_view kNotInsideCrLf = "(?!(?<=\\r)\\n)";
  std::string out;
  out.reserve(p.size() + 32);
  for (std::size_t i = 0; i < p.size();) {
    if (std::size_t to = after_literal_piece(p, i); to != i) {
      out.append(p.substr(i, to - i));
      i = to;
      continue;
    }
    const char c = p[i];
    const bool option_reset = c == '^' && i >= 2 && p[i - 1] == '?' && p[i - 2] == '(';  // (?^i)
    if ((c == '^' || c == '$') && !option_reset) {
      out += "(?:";
      out += c;
      out.append(kNotInsideCrLf);
      out += ')';
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

class Pcre2Matcher final : public ReplaceMatcher {
 public:
  Pcre2Matcher(const Pcre2Library& lib, pcre2_code_8* code, pcre2_match_context_8* context)
      : lib_(lib), code_(code), context_(context) {}
  ~Pcre2Matcher() override {
    if (context_ != nullptr) lib_.pcre2_match_context_free_8(context_);
    lib_.pcre2_code_free_8(code_);
  }
  Pcre2Matcher(const Pcre2Matcher&) = delete;
  Pcre2Matcher& operator=(const Pcre2Matcher&) = delete;

  Status for_each_match(std::string_view text, const std::function<bool(const ReplaceMatch&)>& each,
                        Utf8Text known = Utf8Text::unchecked) const override {
    pcre2_match_data_8* data = lib_.pcre2_match_data_create_from_pattern_8(code_, nullptr);
    if (data == nullptr) return Error::os(ENOMEM);
    struct Free {
      const Pcre2Library& lib;
      pcre2_match_data_8* data;
      ~Free() { lib.pcre2_match_data_free_8(data); }
    } free_data{lib_, data};
    const auto* subject = reinterpret_cast<PCRE2_SPTR8>(text.data());
    std::size_t pos = 0;
    // Unless known valid, the first call checks the UTF-8 of the whole text.
    std::uint32_t options = known == Utf8Text::valid ? PCRE2_NO_UTF_CHECK : 0;
    while (pos <= text.size()) {
      int rc = lib_.pcre2_match_8(code_, subject, text.size(), pos, options, data, context_);
      options = PCRE2_NO_UTF_CHECK;
      if (rc == PCRE2_ERROR_NOMATCH) return {};
      if (rc < 0) return Error::message(Message::as_is(pcre2_words(lib_, rc)));
      const std::size_t* ov = lib_.pcre2_get_ovector_pointer_8(data);
      const std::size_t pairs = rc == 0 ? 1 : static_cast<std::size_t>(rc);
      if (ov[1] > ov[0]) {
        if (!each(ReplaceMatch(ov, pairs))) return {};
        pos = ov[1];
        continue;
      }
      // An empty match counts for nothing: look again one character on.
      pos = ov[0] + 1;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return {};
  }

  int group_number(std::string_view name) const override {
    std::string n(name);
    int rc = lib_.pcre2_substring_number_from_name_8(code_, reinterpret_cast<PCRE2_SPTR8>(n.c_str()));
    return rc < 0 ? -1 : rc;
  }

 private:
  const Pcre2Library& lib_;
  pcre2_code_8* code_;
  pcre2_match_context_8* context_;
};

}  // namespace

bool ReplaceMatch::group(std::size_t index, std::size_t& from, std::size_t& to) const {
  if (index >= pairs_) return false;
  if (ovector_[2 * index] == PCRE2_UNSET) return false;
  from = ovector_[2 * index];
  to = ovector_[2 * index + 1];
  return to >= from;
}

namespace {

struct CompiledCode {
  pcre2_code_8* code = nullptr;
  int error = 0;
  PCRE2_SIZE offset = 0;
};

CompiledCode compile_code(const Pcre2Library& lib, const std::string& pattern, std::uint32_t options) {
  CompiledCode out;
  pcre2_compile_context_8* cc = lib.pcre2_compile_context_create_8(nullptr);
  if (cc == nullptr) {
    out.error = PCRE2_ERROR_NOMEMORY;
    return out;
  }
  lib.pcre2_set_newline_8(cc, PCRE2_NEWLINE_ANYCRLF);
  out.code = lib.pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(pattern.data()), pattern.size(), options, &out.error,
                                 &out.offset, cc);
  lib.pcre2_compile_context_free_8(cc);
  return out;
}

}  // namespace

Result<std::shared_ptr<const ReplaceMatcher>> compile_replace_matcher(const ReplaceQuery& query) {
  if (query.find.empty()) return Error::message("replace.empty");
  const Pcre2Library* lib = TRY(pcre2_library());
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
  if (!query.match_case) options |= PCRE2_CASELESS;
  std::string pattern = query.regex ? query.find : escape_literal(query.find);
  if (query.regex) {
    if (auto why = construct_refused(pattern)) return Error::message(Message::as_is(*why));
    // The pattern as typed is compiled first, so that the engine's report
    // names places in what the user typed.
    CompiledCode typed = compile_code(*lib, pattern, options);
    if (typed.code == nullptr) {
      return Error::message(Message::as_is("regex parse error at offset " + std::to_string(typed.offset) + ": " +
                                           pcre2_words(*lib, typed.error)));
    }
    std::uint32_t backrefs = 0;
    lib->pcre2_pattern_info_8(typed.code, PCRE2_INFO_BACKREFMAX, &backrefs);
    lib->pcre2_code_free_8(typed.code);
    if (backrefs > 0) return Error::message(Message::as_is("backreferences are not supported"));
    pattern = anchors_outside_crlf(pattern);
  }
  if (query.word) pattern = "\\b(?:" + pattern + ")\\b";
  CompiledCode compiled = compile_code(*lib, pattern, options);
  if (compiled.code == nullptr) {
    return Error::message(Message::as_is("regex parse error at offset " + std::to_string(compiled.offset) + ": " +
                                         pcre2_words(*lib, compiled.error)));
  }
  pcre2_code_8* code = compiled.code;
  std::size_t size = 0;
  lib->pcre2_pattern_info_8(code, PCRE2_INFO_SIZE, &size);
  if (size > kReplacePatternMaxBytes) {
    lib->pcre2_code_free_8(code);
    return Error::message(Message::as_is("Compiled regex exceeds size limit of " +
                                         std::to_string(kReplacePatternMaxBytes) + " bytes."));
  }
  (void)lib->pcre2_jit_compile_8(code, PCRE2_JIT_COMPLETE);  // slower without, never wrong
  pcre2_match_context_8* mc = lib->pcre2_match_context_create_8(nullptr);
  if (mc != nullptr) {
    lib->pcre2_set_match_limit_8(mc, kMatchLimit);
    lib->pcre2_set_depth_limit_8(mc, kDepthLimit);
  }
  return std::shared_ptr<const ReplaceMatcher>(std::make_shared<Pcre2Matcher>(*lib, code, mc));
}

std::string replace_template(const ReplaceQuery& query) {
  if (!query.regex) return {};
  const std::string& w = query.with;
  std::string out;
  out.reserve(w.size() + 8);
  std::size_t i = 0;
  while (i < w.size()) {
    if (w[i] == '$' && i + 1 < w.size() && w[i + 1] == '$') {
      out += "$$";
      i += 2;
      continue;
    }
    if (w[i] == '$' && i + 1 < w.size() && w[i + 1] >= '0' && w[i + 1] <= '9') {
      std::size_t j = i + 1;
      while (j < w.size() && w[j] >= '0' && w[j] <= '9') ++j;
      out += "${";
      out.append(w, i + 1, j - i - 1);
      out += '}';
      i = j;
      continue;
    }
    out += w[i++];
  }
  return out;
}

void expand_replace_template(std::string& out, std::string_view templ, const ReplaceMatcher& matcher,
                             std::string_view text, const ReplaceMatch& match) {
  auto put_group = [&](std::string_view name) {
    long index = -1;
    bool digits = !name.empty() && name.size() <= 9;
    for (char c : name) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      index = std::stol(std::string(name));
    } else {
      index = matcher.group_number(name);
    }
    std::size_t from = 0;
    std::size_t to = 0;
    if (index >= 0 && match.group(static_cast<std::size_t>(index), from, to)) out.append(text.substr(from, to - from));
  };
  std::size_t i = 0;
  while (i < templ.size()) {
    std::size_t dollar = templ.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(templ.substr(i));
      return;
    }
    out.append(templ.substr(i, dollar - i));
    i = dollar + 1;
    if (i < templ.size() && templ[i] == '$') {
      out += '$';
      ++i;
      continue;
    }
    if (i < templ.size() && templ[i] == '{') {
      std::size_t close = templ.find('}', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        put_group(templ.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      out += '$';
      continue;
    }
    std::size_t j = i;
    while (j < templ.size() && is_word_byte(templ[j])) ++j;
    if (j == i) {
      out += '$';
      continue;
    }
    put_group(templ.substr(i, j - i));
    i = j;
  }
}

}  // namespace quendral
