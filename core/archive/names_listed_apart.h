#pragma once
// The names an archive's members are listed by. An archive holds a name as
// the bytes its maker's file system gave it. A piece of it (between its
// slashes) that is no UTF-8 is listed with one U+FFFD for each broken
// sequence, unless another piece of the same folder would list alike
// (x\xfe beside x\xff, or beside a UTF-8 "x\uFFFD"): then each such piece
// keeps its own bytes, which the panel draws with U+FFFD all the same, so
// that no member hides another. A listed name has the same pieces between
// its slashes as the stored one: a broken sequence never takes in a "/".

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/utf8.h"
#include "core/places/archive_entry.h"

namespace quendral {

// Turns each of `paths`, the stored names of the members of one archive
// (or of as many of them as were read), into the name it is listed by.
// A path that is UTF-8 stays as it is.
void list_names_apart(std::vector<std::string>& paths);

// The same for the `name` field of each of `items`; nothing is moved when
// every name is UTF-8.
template <class Item>
void list_names_apart(std::vector<Item>& items, std::string Item::*name) {
  if (std::all_of(items.begin(), items.end(), [&](const Item& item) { return is_valid_utf8(item.*name); })) return;
  std::vector<std::string> names;
  names.reserve(items.size());
  for (Item& item : items) names.push_back(std::move(item.*name));
  list_names_apart(names);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].*name = std::move(names[i]);
}

// Gives `parts`, the last pieces of a member's listed name (those below
// the destination), the bytes of those pieces of its stored name.
void use_stored_name_bytes(std::string_view stored, std::vector<std::string>& parts);

// The name a stored path is listed by, found again from the listing that
// list_names_apart made: a piece that is no UTF-8 keeps its bytes where
// the listing holds it so, below the same listed folder.
class ListedNames {
 public:
  // Lists every name with U+FFFD for what is broken.
  ListedNames() = default;
  explicit ListedNames(const std::vector<ArchiveEntry>& listing);

  // `stored` itself when it is UTF-8 (no copy), else its listed name made
  // in `storage`.
  const std::string& of(const std::string& stored, std::string& storage) const;

 private:
  // Each listed path up to the end of a piece that kept its bytes.
  std::unordered_set<std::string> kept_;
};

}  // namespace quendral
