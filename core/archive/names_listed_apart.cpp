#include "core/archive/names_listed_apart.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/base/path_pieces.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

// Calls `visit` with each piece of `path` and what comes before it (the
// bytes of its folder and a "/"; nothing for the first piece).
template <typename Visit>
void for_each_piece(std::string_view path, Visit&& visit) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    visit(path.substr(0, at), path.substr(at, end - at));
    if (slash == std::string_view::npos) return;
    at = slash + 1;
  }
}

// Whether a piece lists as a name that holds U+FFFD: one that is no UTF-8,
// or one whose UTF-8 holds U+FFFD itself.
bool lists_with_replacement(std::string_view piece) {
  return !is_valid_utf8(piece) || holds_replacement_character(piece);
}

}  // namespace

void list_names_apart(std::vector<std::string>& paths) {
  if (std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return is_valid_utf8(p); })) return;
  // For each folder (by its bytes) and name with U+FFFD: the pieces of
  // that folder that would list under that name.
  std::map<std::pair<std::string, std::string>, std::set<std::string, std::less<>>> alike;
  for (const std::string& path : paths) {
    if (is_valid_utf8(path) && !holds_replacement_character(path)) continue;
    for_each_piece(path, [&](std::string_view folder, std::string_view piece) {
      if (lists_with_replacement(piece)) alike[{std::string(folder), to_valid_utf8(piece)}].emplace(piece);
    });
  }
  std::string name;
  for (std::string& path : paths) {
    if (is_valid_utf8(path)) continue;
    name.clear();
    for_each_piece(path, [&](std::string_view folder, std::string_view piece) {
      if (!folder.empty()) name += '/';
      if (is_valid_utf8(piece)) {
        name += piece;
        return;
      }
      std::string shown = to_valid_utf8(piece);
      const bool alone = alike.at({std::string(folder), shown}).size() == 1;
      name += alone ? std::string_view(shown) : piece;
    });
    path.swap(name);
  }
}

void use_stored_name_bytes(std::string_view stored, std::vector<std::string>& parts) {
  if (parts.empty() || is_valid_utf8(stored)) return;
  const std::vector<std::string_view> pieces = path_pieces(stored);
  if (pieces.size() < parts.size()) return;
  const std::size_t skip = pieces.size() - parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i].assign(pieces[skip + i]);
}

ListedNames::ListedNames(const std::vector<ArchiveEntry>& listing) {
  for (const ArchiveEntry& entry : listing) {
    if (is_valid_utf8(entry.path)) continue;
    for_each_piece(entry.path, [&](std::string_view folder, std::string_view piece) {
      if (!is_valid_utf8(piece)) kept_.emplace(entry.path, 0, folder.size() + piece.size());
    });
  }
}

const std::string& ListedNames::of(const std::string& stored, std::string& storage) const {
  if (is_valid_utf8(stored)) return stored;
  storage.clear();
  for_each_piece(stored, [&](std::string_view folder, std::string_view piece) {
    if (!folder.empty()) storage += '/';
    if (is_valid_utf8(piece)) {
      storage += piece;
      return;
    }
    const std::size_t at = storage.size();
    storage += piece;
    if (kept_.empty() || !kept_.contains(storage)) {
      storage.resize(at);
      storage += to_valid_utf8(piece);
    }
  });
  return storage;
}

}  // namespace quendral
