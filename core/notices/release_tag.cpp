/*
 * Turns a release endpoint's HTTP answer into a bare version string, and anything malformed into
 * nullopt.
 */
#include "core/notices/release_tag.h"

#include <nlohmann/json.hpp>

namespace quendral {

std::optional<std::string> release_tag(long status, std::string_view body) {
  if (status < 200 || status >= 300) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto tag = doc.find("tag_name");
  if (tag == doc.end() || !tag->is_string()) return std::nullopt;
  std::string text = tag->get<std::string>();
  std::size_t v = text.find_first_not_of('v');
  // "v1.2" gives "1.2"; a tag that is empty or all "v"s gives an empty string, not nullopt.
  return v == std::string::npos ? std::string() : text.substr(v);
}

}  // namespace quendral
