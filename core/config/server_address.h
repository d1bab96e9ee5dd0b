#pragma once
// The address of a model server as the settings name it: its host part and
// whether it is on this machine.

#include <string_view>

namespace quendral {

// The host part of a URL: after the first "://", before the first "/", "?"
// or "#", after the last "@" (so without user and password); the port stays.
std::string_view strip_url_scheme(std::string_view url);

// The host is "localhost", "::1" or begins with "127.".
bool is_local_server(std::string_view url);

}  // namespace quendral
