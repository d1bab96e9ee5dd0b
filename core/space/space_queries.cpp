/*
 * Answers the Space view's questions from a finished tree. The type rows and the largest files
 * share one walk over everything below a folder that is not itself a folder, and each then
 * filters, totals or sorts what the walk hands it.
 */
#include "core/space/space_queries.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/models/model_stores.h"

namespace quendral {
namespace {

constexpr std::size_t kLargestFiles = 100;

// Every node below `folder` in depth-first order, `folder` left out.
template <class Visit>
void visit_below(const SpaceTree& tree, SpaceIndex folder, Visit visit) {
  // An explicit stack replaces recursion, so deep trees cannot exhaust the call stack. Children go
  // on in reverse, so the first child is taken off first.
  std::vector<SpaceIndex> stack(tree.nodes[folder].children.rbegin(), tree.nodes[folder].children.rend());
  while (!stack.empty()) {
    const SpaceIndex at = stack.back();
    stack.pop_back();
    const SpaceNode& n = tree.nodes[at];
    if (n.is_folder) {
      stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
      continue;
    }
    visit(at, n);
  }
}

}  // namespace

std::string node_label(const SpaceTree& tree, SpaceIndex node) {
  if (node == 0) return to_valid_utf8(tree.root);
  const std::string& raw = tree.nodes[node].name;
  // The model lookup gets the parent folder and the raw name; only text meant for display has its
  // invalid bytes replaced.
  if (auto model = known_model_for_path(std::filesystem::path(path_of_node(tree, node)).parent_path(), raw))
    return *model;
  return to_valid_utf8(raw);
}

std::vector<TypeRow> type_rows(const SpaceTree& tree, SpaceIndex folder) {
  struct Totals {
    std::uint64_t bytes = 0, files = 0;
  };
  // Looked up by the name's own bytes when they are already what the
  // extension rule gives (lower-case ASCII): no text is made per file.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Totals, TextHash, std::equal_to<>> by_extension;
  visit_below(tree, folder, [&](SpaceIndex, const SpaceNode& n) {
    if (n.is_other_disk) return;
    const std::string_view name = n.name;
    const std::size_t dot = name.rfind('.');
    std::string_view quick;
    if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) quick = name.substr(dot + 1);
    // Empty text passes as plain, so files without an extension share the row under the empty key.
    const bool plain = std::all_of(quick.begin(), quick.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
    });
    auto found = plain ? by_extension.find(quick) : by_extension.end();
    // Reached by a new extension or one that needs lowering. After "jpg", a file "A.JPG" comes
    // here, and try_emplace returns the existing row with its totals untouched.
    if (found == by_extension.end()) found = by_extension.try_emplace(extension_of_name(name)).first;
    found->second.bytes += n.size;
    found->second.files += 1;
  });
  const double divisor = static_cast<double>(std::max<std::uint64_t>(tree.nodes[folder].size, 1));
  std::vector<TypeRow> rows;
  rows.reserve(by_extension.size());
  for (auto& [extension, t] : by_extension)
    rows.push_back({extension, t.bytes, t.files, static_cast<double>(t.bytes) / divisor, family_of_extension(extension)});
  // The hash map has no fixed order, so the tie on the extension keeps equal rows from changing
  // places.
  std::sort(rows.begin(), rows.end(), [](const TypeRow& a, const TypeRow& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.extension < b.extension;
  });
  return rows;
}

std::vector<SpaceIndex> largest_files(const SpaceTree& tree, SpaceIndex folder) {
  std::vector<SpaceIndex> files;
  visit_below(tree, folder, [&](SpaceIndex at, const SpaceNode& n) {
    if (n.size != 0) files.push_back(at);
  });
  auto larger = [&](SpaceIndex a, SpaceIndex b) { return tree.nodes[a].size > tree.nodes[b].size; };
  if (files.size() > kLargestFiles) {
    // Brings the hundred largest to the front in no order, so only those need the full sort below.
    // The size check above keeps the middle position inside the list. Files of equal size have no
    // fixed order, nor a fixed choice at the cut.
    std::nth_element(files.begin(), files.begin() + kLargestFiles, files.end(), larger);
    files.resize(kLargestFiles);
  }
  std::sort(files.begin(), files.end(), larger);
  return files;
}

}  // namespace quendral
