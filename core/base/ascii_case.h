#pragma once
// Lower case for ASCII letters only: file endings, program names, labels of
// encodings and other texts whose letters are ASCII by definition. Text in
// the user's language goes through core/text's Unicode case instead.

#include <string>
#include <string_view>

namespace quendral {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline void lower_ascii_in_place(std::string& text) {
  for (char& c : text) c = ascii_lower(c);
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  lower_ascii_in_place(out);
  return out;
}

// Whether the two texts are equal with ASCII letters in either case.
inline bool ascii_equal_any_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace quendral
