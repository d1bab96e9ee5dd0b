#pragma once
// The patterns of the markup and mail readers, matched by RE2 through the
// regex module (modules/regex), which is opened the first time a pattern is
// made: RE2 is never mapped by the start or the panels. A pattern that the
// module cannot make (the module missing, the pattern wrong) matches
// nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

struct ByteRegexOptions {
  bool latin1 = false;  // bytes are characters (no UTF-8)
  bool case_sensitive = true;
  bool dot_nl = false;  // `.` matches a line feed
};

class ByteRegex {
 public:
  using Options = ByteRegexOptions;
  enum class Anchor { none, start, both };

  explicit ByteRegex(std::string_view pattern, Options options = {});
  ~ByteRegex();
  ByteRegex(const ByteRegex&) = delete;
  ByteRegex& operator=(const ByteRegex&) = delete;

  // Whether the pattern was made.
  bool ok() const { return handle_ != nullptr; }

  // Whether the pattern matches text[start, end), the text around it giving
  // the context of ^, $ and \b. groups[0] is the whole match, groups[i] the
  // i-th group (a view into `text`; a default view when the group took no
  // part), for i below `count`.
  bool match(std::string_view text, std::size_t start, std::size_t end, Anchor anchor, std::string_view* groups,
             int count) const;

  // Whether the pattern matches the whole of `text` (full_match) or a part
  // of it (partial_match); its groups go to `groups...` (std::string or
  // std::string_view), which may not outnumber them.
  template <class... Group>
  static bool full_match(std::string_view text, const ByteRegex& regex, Group*... groups) {
    return regex.match_groups(text, Anchor::both, groups...);
  }
  template <class... Group>
  static bool partial_match(std::string_view text, const ByteRegex& regex, Group*... groups) {
    return regex.match_groups(text, Anchor::none, groups...);
  }

  // Replaces every match in *text that does not overlap an earlier one by
  // `rewrite` (\0 to \9 name the groups); gives how many it replaced.
  static int global_replace(std::string* text, const ByteRegex& regex, std::string_view rewrite);

 private:
  template <class... Group>
  bool match_groups(std::string_view text, Anchor anchor, Group*... groups) const {
    constexpr int n = static_cast<int>(sizeof...(Group));
    if (n > group_count_) return false;
    std::string_view found[n + 1];
    if (!match(text, 0, text.size(), anchor, found, n + 1)) return false;
    int i = 1;
    ((*groups = Group(found[i++])), ...);
    return true;
  }

  void* handle_ = nullptr;
  int group_count_ = 0;
};

}  // namespace quendral
