#pragma once
// Reading what the container runtimes and the tools print: the images'
// disk use in "system df" JSON, a pull's progress lines, and the version in
// a "--version" line. Pure text in, values out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The images' bytes in "system df --format json" output: a JSON array, or
// one JSON object per line; "RawSize", else the text "Size" ("512kB").
std::optional<std::uint64_t> images_disk_use_from_json(std::string_view output);

// Cuts a pull's output into lines as it arrives: at every "\n" and "\r",
// each piece trimmed, empty pieces dropped; an unfinished last piece waits.
class PullLines {
 public:
  std::vector<std::string> feed(std::string_view bytes);

 private:
  std::string pending_;
};

// The first word of `line` that starts with a digit and holds a "." (leading
// "v"s and trailing ":" and "." removed); words end at white space, "(", ")"
// and ",".
std::optional<std::string> version_token(std::string_view line);

}  // namespace quendral
