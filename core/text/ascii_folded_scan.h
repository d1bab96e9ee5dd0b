#pragma once
// Finding an ASCII text in raw bytes whatever the case of its letters, fast
// enough for a file of hundreds of megabytes: thirty-two places at a time
// (sixteen on a processor without AVX2) are tested for the needle's first
// and last byte (in either case), and only
// where both stand is the whole needle compared, its ASCII letters lowered;
// in either direction. Bytes outside ASCII compare as
// they are, so a match here is a candidate that folded_matches confirms
// on its line (and the Kelvin sign, the one character outside ASCII whose
// lower case is an ASCII letter, is found by `kelvin_sign_at`).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendral {

class AsciiFoldedScan {
 public:
  // `lowered` is the needle as lower_case_by_character gives it; it must
  // be ASCII and not empty.
  explicit AsciiFoldedScan(std::string_view lowered);

  std::size_t size() const { return needle_.size(); }
  // Whether the needle holds a "k", which the Kelvin sign lowers to.
  bool has_k() const { return needle_.find('k') != std::string::npos; }

  // Where the first match in `bytes` starts, or npos.
  std::size_t find(std::string_view bytes) const;
  // Where the last match in `bytes` starts, or npos.
  std::size_t rfind(std::string_view bytes) const;

 private:
  bool matches_at(const char* at) const;
  std::string needle_;
};

// The first (or last) Kelvin sign (U+212A, in UTF-8) in `bytes`, or npos.
std::size_t kelvin_sign_at(std::string_view bytes, bool last);

}  // namespace quendral
