#pragma once
// One hit of a search: a name, a file whose words matched, or a passage
// found by meaning.

#include <optional>
#include <string>

namespace quendral {

struct SearchHit {
  std::string path;
  bool is_dir = false;
  // The words around the match: matched words between the bytes 0x01 and
  // 0x02, "…" where text was left out.
  std::optional<std::string> snippet = std::nullopt;
  std::optional<float> similar = std::nullopt;  // the score of a hit found by meaning
  bool operator==(const SearchHit&) const = default;
};

}  // namespace quendral
