#include "core/zip/zip_listed_names.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/utf8.h"

namespace quendral {

namespace {

// One member's name taken apart: the stored pieces between its slashes
// (empty ones kept, so that joining them gives the name again) and how
// each reads.
struct NamePieces {
  std::vector<std::string_view> stored;
  std::vector<std::string> read;
  bool code_page = false;  // read as code page 437
  std::size_t closing_slashes = 0;
  std::string listed;  // the pieces listed so far, joined by "/"
};

NamePieces pieces_of(const ZipMember& member) {
  NamePieces out;
  std::string_view body = member.stored_name;
  while (body.ends_with('/')) {
    body.remove_suffix(1);
    ++out.closing_slashes;
  }
  out.code_page = !is_valid_utf8(member.stored_name);
  if (body.empty()) return out;
  for (std::size_t at = 0;;) {
    const std::size_t slash = body.find('/', at);
    const std::string_view piece = body.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    out.stored.push_back(piece);
    // Code page 437 reads each byte as one character and "/" as "/", so
    // the pieces read one by one join into the name read whole.
    out.read.push_back(out.code_page ? cp437_to_utf8(piece) : std::string(piece));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return out;
}

// Where a piece would be listed: its folder as listed and how it reads.
// No reading holds a "/", so two places differ whenever either part does.
std::string place_of(const NamePieces& name, std::size_t depth) {
  return depth == 0 ? name.read[0] : name.listed + '/' + name.read[depth];
}

}  // namespace

void list_zip_names_apart(std::vector<ZipMember>& members) {
  if (std::all_of(members.begin(), members.end(), [](const ZipMember& m) { return is_valid_utf8(m.stored_name); }))
    return;
  std::vector<NamePieces> names;
  names.reserve(members.size());
  std::size_t deepest = 0;
  for (const ZipMember& m : members) {
    names.push_back(pieces_of(m));
    deepest = std::max(deepest, names.back().stored.size());
  }
  // Depth by depth, since a piece's folder is as listed: a folder that
  // kept its bytes holds pieces that can no longer meet those of the
  // folder it read like.
  struct Seen {
    std::string_view stored;
    bool alike = false;  // pieces of other bytes read the same here
  };
  for (std::size_t depth = 0; depth < deepest; ++depth) {
    std::unordered_map<std::string, Seen> seen;
    for (const NamePieces& name : names) {
      if (depth >= name.stored.size()) continue;
      auto [it, fresh] = seen.try_emplace(place_of(name, depth), Seen{name.stored[depth]});
      if (!fresh && it->second.stored != name.stored[depth]) it->second.alike = true;
    }
    for (NamePieces& name : names) {
      if (depth >= name.stored.size()) continue;
      const bool kept = name.code_page && seen.at(place_of(name, depth)).alike;
      if (depth > 0) name.listed += '/';
      name.listed += kept ? std::string(name.stored[depth]) : name.read[depth];
    }
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!names[i].code_page) continue;
    names[i].listed.append(names[i].closing_slashes, '/');
    members[i].name = std::move(names[i].listed);
  }
}

}  // namespace quendral
