#pragma once
// Finding an ASCII text in raw bytes whatever the case of its letters, fast
// enough for a file of hundreds of megabytes: a Boyer-Moore-Horspool scan
// that lowers the ASCII letters of the bytes as it compares and skips by
// the lowered byte, in either direction. Bytes outside ASCII compare as
// they are, so a match here is a candidate that folded_matches confirms
// on its line (and the Kelvin sign, the one character outside ASCII whose
// lower case is an ASCII letter, is found by `kelvin_sign_at`).

#include <array>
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
  std::array<std::uint32_t, 256> skip_{};       // forward: by the byte under the window's last place
  std::array<std::uint32_t, 256> skip_back_{};  // backward: by the byte under the window's first place
};

// The first (or last) Kelvin sign (U+212A, in UTF-8) in `bytes`, or npos.
std::size_t kelvin_sign_at(std::string_view bytes, bool last);

}  // namespace quendral
