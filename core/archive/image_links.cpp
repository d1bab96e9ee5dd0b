// Links of a merged image, followed inside the image and replaced by what
// they lead to. Absolute targets start at the top of the image, never at
// the machine's own root, and ".." stops at the top.

#include <deque>
#include <vector>

#include "core/archive/image_tree.h"

namespace quendral {

namespace {

// Pieces of a path one link may use up, counting those of the links it passes through.
constexpr std::uint64_t kLinkSteps = 4096;
// Links followed on the way from one link; a link that leads back to itself ends here with no
// result.
constexpr std::uint64_t kLinkHops = 40;
// Pieces for all links of the image together, so that many long chains cannot add up without end.
constexpr std::uint64_t kImageLinkSteps = 4'000'000;

// Puts the pieces of `text` before what is still queued, in their own order: with "x" waiting,
// "a/b" gives a, b, x. Empty pieces from doubled or leading slashes go in too, and resolve_one
// passes over them.
void push_pieces_front(std::deque<std::string>& queue, const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = text.find('/', at);
    pieces.push_back(text.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  queue.insert(queue.begin(), pieces.begin(), pieces.end());
}

// Where the link `key` with the text `target` leads, or none.
std::optional<std::string> resolve_one(const ImageTree& tree, const std::string& key, const std::string& target,
                                       std::uint64_t& budget) {
  std::string current;
  // The length `current` had before each of its pieces, so that ".." only cuts it back. For the
  // link "a/b/l" to "../c", `current` is "a/b" with lengths 0 and 1; ".." cuts it to "a", and "c"
  // makes it "a/c".
  std::vector<std::size_t> lengths;
  auto append = [&](const std::string& piece) {
    lengths.push_back(current.size());
    if (!current.empty()) current += '/';
    current += piece;
  };
  if (!target.starts_with('/')) {
    const std::size_t slash = key.rfind('/');
    if (slash != std::string::npos) {
      std::size_t at = 0;
      const std::string folder = key.substr(0, slash);
      for (;;) {
        const std::size_t next = folder.find('/', at);
        append(folder.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
      }
    }
  }
  std::deque<std::string> queue;
  push_pieces_front(queue, target);
  // Taken before `budget` shrinks, so the loop stops before the count, which is unsigned, could go
  // below zero.
  const std::uint64_t limit = std::min(kLinkSteps, budget);
  std::uint64_t steps = 0;
  std::uint64_t hops = 0;
  while (!queue.empty()) {
    if (steps >= limit) return std::nullopt;
    std::string piece = std::move(queue.front());
    queue.pop_front();
    --budget;
    ++steps;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!lengths.empty()) {
        current.resize(lengths.back());
        lengths.pop_back();
      }
      continue;
    }
    append(piece);
    auto it = tree.find(current);
    // A path without an entry is no failure: a folder may be known only by the entries below it.
    if (it == tree.end() || !it->second.link) continue;
    if (++hops > kLinkHops) return std::nullopt;
    // The link's own name goes, as a relative text counts from the folder that holds the link.
    current.resize(lengths.back());
    lengths.pop_back();
    const std::string& text = *it->second.link;
    if (text.starts_with('/')) {
      current.clear();
      lengths.clear();
    }
    push_pieces_front(queue, text);
  }
  // The top of the image has no key in the tree, so a link to it has no result.
  if (current.empty()) return std::nullopt;
  return current;
}

bool holds_entries_under(const ImageTree& tree, const std::string& path) {
  // With the slash, "lib" does not match "lib64/x".
  const std::string prefix = path + "/";
  auto it = tree.lower_bound(prefix);
  return it != tree.end() && it->first.starts_with(prefix);
}

// A link to a folder, already taken out of the tree, waiting until the links to files are replaced
// so that the copied folder holds those files.
struct FolderLink {
  std::string key;
  std::string target;
  ImageNode node;
};

}  // namespace

void resolve_image_links(ImageTree& tree) {
  std::vector<std::string> links;
  for (const auto& [key, node] : tree)
    if (node.link) links.push_back(key);
  if (links.empty()) return;
  std::uint64_t budget = kImageLinkSteps;
  std::vector<std::optional<std::string>> resolved;
  resolved.reserve(links.size());
  // All links are followed before the first is erased below, since a chain needs the links in its
  // middle.
  for (const std::string& key : links) resolved.push_back(resolve_one(tree, key, *tree.at(key).link, budget));

  std::vector<FolderLink> folder_links;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string& key = links[i];
    ImageNode link = std::move(tree.at(key));
    tree.erase(key);
    if (!resolved[i]) continue;
    const std::string& target = *resolved[i];
    auto it = tree.find(target);
    if (it != tree.end() && !it->second.folder && !it->second.link) {
      // The bytes and mode stay the target's; time and layer become the link's.
      ImageNode file = it->second;
      file.modified = link.modified;
      file.layer = link.layer;
      file.made_from_link = link.link;
      tree.emplace(key, std::move(file));
    } else if ((it != tree.end() && it->second.folder) || (it == tree.end() && holds_entries_under(tree, target))) {
      folder_links.push_back(FolderLink{key, target, std::move(link)});
    }
  }

  // Gathered apart from the tree, so that no folder is copied with the copies made for another
  // link in it.
  std::vector<std::pair<std::string, ImageNode>> copies;
  for (const FolderLink& f : folder_links) {
    // A folder copied to a place inside itself would hold itself again, so such a link gets no
    // entry.
    if (f.key == f.target || f.key.starts_with(f.target + "/")) continue;
    ImageNode folder;
    folder.folder = true;
    folder.modified = f.node.modified;
    folder.layer = f.node.layer;
    folder.mode = f.node.mode;
    folder.made_from_link = f.node.link;
    copies.emplace_back(f.key, std::move(folder));
    const std::string prefix = f.target + "/";
    for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.starts_with(prefix); ++it) {
      if (it->second.link) continue;
      // For "lib" to "usr/lib", the entry "usr/lib/x" is copied to "lib/x".
      copies.emplace_back(f.key + "/" + it->first.substr(prefix.size()), it->second);
      // Leaves before the insertion below, so past the limit none of the copies enter the tree.
      if (copies.size() + tree.size() > kImageTreeEntries) return;
    }
  }
  // An entry already at that path stays, and of two copies for one path the first wins.
  for (auto& [key, node] : copies) tree.try_emplace(std::move(key), std::move(node));
}

}  // namespace quendral
