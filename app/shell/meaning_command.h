#pragma once
// "--meaning": search by meaning on or off, where the meaning of files is
// read, the chat model of Ask, the deletion and the timing of models, and
// the current state. Every change is one in-place edit of a [search] key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The exit status: 0 done (or a question declined), 1 failed ("quendral: "
// and why on standard error).
int meaning_command(std::optional<std::string_view> form, const std::vector<std::string>& rest);

// One of the server's model names is `wanted`, or is it with a tag
// (name:latest counts for name).
bool server_lists_model(const std::vector<std::string>& models, std::string_view wanted);

}  // namespace quendral
