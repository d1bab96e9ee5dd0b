#pragma once
// A collator of ICU's collation library, which is loaded the first time a
// listing needs it rather than with the program: most listings are ordered
// without it, and loading it costs the program's start about a megabyte.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quendral {

class LoadedCollator {
 public:
  // The collator of `language` (a language tag) at secondary strength
  // (accents count, case does not), or the root collation when ICU has none
  // for it; nullptr when the library cannot be loaded.
  static std::unique_ptr<LoadedCollator> open(std::string_view language);

  LoadedCollator(const LoadedCollator&) = delete;
  LoadedCollator& operator=(const LoadedCollator&) = delete;
  ~LoadedCollator();

  // A copy for another thread (a collator is not shared between threads).
  std::unique_ptr<LoadedCollator> clone() const;

  // Appends the sort key of the UTF-8 `text` (broken sequences count as
  // U+FFFD) without its closing zero byte; returns the key's length.
  std::size_t append_sort_key(std::string_view text, std::string& out) const;

  // The order of two UTF-8 texts: -1, 0 or 1.
  int compare(std::string_view a, std::string_view b) const;

 private:
  explicit LoadedCollator(void* collator) : collator_(collator) {}
  void* collator_;
};

}  // namespace quendral
