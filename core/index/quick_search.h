#pragma once
// The quick search of a panel: the first entry whose name begins with what
// was typed, both compared in the same folded form, so that case and the
// composed or decomposed writing of accents make no difference.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The text in Unicode normal form NFC, then in full Unicode lower case (one
// character may become several).
std::string fold_for_match(std::string_view text);

// The first of `count` names (name_at(0) ...) whose folded form begins with
// the folded `typed`; none when no name does. An empty `typed` matches the
// first name.
std::optional<std::size_t> find_name_prefix(std::size_t count,
                                            const std::function<std::string_view(std::size_t)>& name_at,
                                            std::string_view typed);

}  // namespace quendral
