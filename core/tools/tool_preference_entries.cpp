/*
 * Rewrites old preference rows under the id of the kind their key belongs to, dropping rows
 * without a known key or mode.
 */
#include "core/tools/tool_preference_entries.h"

#include "core/tools/tool_kinds.h"

namespace quendral {

std::optional<std::string> tool_kind_of_name(std::string_view name) {
  // A kind's id and members are tested together, so an earlier row's member wins over a later
  // row's id.
  for (const ToolKind& kind : tool_kinds()) {
    if (kind.id == name) return std::string(kind.id);
    for (const ToolKindMember& member : kind.members)
      if (member.name == name) return std::string(kind.id);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> tool_preference_entries(const std::vector<OldToolPreference>& entries) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : entries) {
    auto kind = tool_kind_of_name(key);
    if (!kind || !value || !is_tool_mode(*value)) continue;
    out.emplace_back(std::move(*kind), *value);
  }
  return out;
}

}  // namespace quendral
