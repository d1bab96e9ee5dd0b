#pragma once
// Names that come from a Subversion or CVS server or working copy, checked
// before they are shown, asked for or written below a folder: the server a
// repository URL names, host names, and the names a server lists.

#include <optional>
#include <string>
#include <string_view>

namespace quendral::vcs {

// The server of a Subversion repository URL, which the user's yes is kept
// under: the scheme, "://", the host and a given port; the user name and the
// path never. A file URL is its own server (trailing "/" removed). Nothing
// for another scheme (case-sensitive), a control character anywhere, a user
// or host that could pass for an option, or a malformed host or port.
std::optional<std::string> svn_server(std::string_view url);

// A bracketed IPv6 address, or 1 to 253 letters, digits, "-", "." and "_"
// not beginning with "-".
bool is_valid_server_host(std::string_view host);

// A control character: U+0000 to U+001F or U+007F to U+009F.
bool has_control_character(std::string_view text);

// Not empty, ".", "..", nor holding "/", "\" or a control character.
bool is_safe_entry_name(std::string_view name);

// Whether any piece of `text` split at `separator` (empty pieces included)
// fails is_safe_entry_name.
bool has_unsafe_component(std::string_view text, char separator);

}  // namespace quendral::vcs
