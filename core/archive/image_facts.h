#pragma once
// What the properties view says of a container image: its format, tags,
// platform or platforms, creation time, layers and their sizes, and how it
// runs (entrypoint, command, environment, exposed ports, labels).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/places/fact_row.h"

namespace quendral {

// One line of the properties view: a label and its value.
using ImageFact = FactRow;

// None when the file is no container image or does not open as one.
std::optional<std::vector<ImageFact>> container_image_facts(const std::filesystem::path& path);

// The first 64 texts joined, cut to 2,000 characters.
std::string capped_join(const std::vector<std::string>& texts, const std::string& separator);
// At most `n` characters, then "…" when it was longer.
std::string cut_chars(const std::string& text, std::size_t n);
// "key=value" for a string value (cut to 200 characters), the key alone
// otherwise, in key order; nothing for a non-object.
std::vector<std::string> object_entry_texts(const nlohmann::json& value);
// An RFC 3339 date and time as seconds since 1970, UTC.
std::optional<std::int64_t> rfc3339_seconds(const std::string& text);

}  // namespace quendral
