#pragma once
// Pictures sent with the kitty graphics protocol: a PNG in standard Base64,
// cut into pieces of 4,096 characters, placed later by cell text alone under
// the picture's image id.

#include <cstdint>
#include <string>
#include <string_view>

namespace quendral {

// The image id of the `counter`-th picture of the process `pid`: 2^22 plus
// the low 14 bits of the process id in bits 8 to 21, plus the counter, kept
// to 24 bits.
std::uint32_t kitty_image_id(std::uint32_t pid, std::uint32_t counter);

// The escapes that send `png` as image `id` spanning `columns` × `rows`
// cells, each piece wrapped for tmux when `through_tmux`.
std::string kitty_picture_escapes(std::string_view png, std::uint32_t id, unsigned columns, unsigned rows,
                                  bool through_tmux);

// The escape that deletes image `id` from the terminal.
std::string kitty_delete_escape(std::uint32_t id, bool through_tmux);

}  // namespace quendral
