/*
 * Lays the tar streams of an image's layers over one another in one sorted map and keeps finished
 * trees for later callers. A layer's entries go in as they are read, while its whiteouts are
 * gathered aside and applied once its tar ends. Layers must come lowest first, because add_layer
 * numbers them as they arrive and whiteouts compare those numbers. Links are resolved after the
 * last layer, and only then are the keys turned into listed names. The kept trees are shared
 * between threads under one mutex, which is not held while a tree is built.
 */
#include "core/archive/image_tree.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/archive/image_registry.h"
#include "core/archive/layer_reader.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/tar_reader.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMemberPathBytes = 4096;
constexpr std::size_t kMemberPathDepth = 64;

// An entry answers for its path only while the file still has this stamp.
struct KeptTree {
  fs::path path;
  ImageFileStamp stamp;
  SharedImageTree tree;
};

std::mutex g_trees_mutex;
std::vector<KeptTree> g_trees;  // oldest first

Error too_many_files() {
  return Error::io(IoKind::InvalidInput, Message("container_image.too_many", {{"n", std::to_string(kImageTreeEntries)}}));
}

// "a/b/c" gives "a/b" and "a" gives "", which is where the loops that climb towards the top stop.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Ancestors that stand as files or links become folders; missing ones stay
// missing.
void make_ancestors_folders(ImageTree& tree, const std::string& path) {
  for (std::string up = parent_of(path); !up.empty(); up = parent_of(up)) {
    auto it = tree.find(up);
    if (it == tree.end()) continue;
    if (it->second.folder) return;
    it->second.folder = true;
    it->second.mode = 0755;  // a file's bits would leave the folder closed
    it->second.data.reset();
    it->second.link.reset();
    it->second.size = 0;
  }
}

// The slash belongs to the prefix: "a-b" sorts before "a/" and is no child of "a". Whatever does
// lie under the path starts exactly at lower_bound, so one look is enough.
bool holds_something_under(const ImageTree& tree, const std::string& path) {
  const std::string prefix = path + "/";
  auto it = tree.lower_bound(prefix);
  return it != tree.end() && it->first.starts_with(prefix);
}

// The folders a layer's whiteouts stand in, with the time of the latest.
using WhiteoutFolders = std::map<std::string, std::uint64_t>;

// Only nodes of lower layers go. If layer 2 holds both "etc/.wh.conf" and "etc/conf", the conf of
// layer 1 is removed and that of layer 2 stays, whichever came first in the tar.
void apply_whiteouts(ImageTree& tree, const WhiteoutSet& set, const WhiteoutFolders& folders, std::uint64_t layer) {
  for (const auto& [path, remove_self] : topmost_whiteouts(set)) {
    if (remove_self) {
      auto it = tree.find(path);
      if (it != tree.end() && it->second.layer < layer) tree.erase(it);
    }
    remove_lower_descendants(tree, path, layer);
  }
  // A folder a whiteout stands in is in this layer, so it stays, empty
  // when its last entry was whited out; unless a whiteout or opaque marker
  // of the layer covers it.
  for (const auto& [folder, modified] : folders) {
    bool covered = false;
    for (std::string up = folder; !up.empty() && !covered; up = parent_of(up)) covered = set.contains(up);
    // A folder may exist only through the entries under it, since a tar need not list parents;
    // such a folder gets no node of its own.
    if (covered || tree.contains(folder) || holds_something_under(tree, folder)) continue;
    ImageNode node;
    node.folder = true;
    node.mode = 0755;
    node.modified = modified;
    node.layer = layer;
    tree.emplace(folder, std::move(node));
  }
}

}  // namespace

ImageTree with_listed_names(ImageTree tree) {
  if (std::all_of(tree.begin(), tree.end(), [](const auto& entry) { return is_valid_utf8(entry.first); }))
    return tree;
  std::vector<std::string> names;
  names.reserve(tree.size());
  for (const auto& entry : tree) names.push_back(entry.first);
  list_names_apart(names);
  ImageTree listed;
  // A map key cannot be changed in place, so each node is taken out, renamed and put into the new
  // map without copying its ImageNode.
  for (std::size_t i = 0; !tree.empty(); ++i) {
    // The map's order is the order the names were taken in.
    auto entry = tree.extract(tree.begin());
    if (names[i] != entry.key()) {
      // The old key has to be saved before the next line overwrites it.
      entry.mapped().stored_path = entry.key();
      entry.key() = std::move(names[i]);
    }
    listed.insert(std::move(entry));
  }
  return listed;
}

// "./usr//bin/" comes out as "usr/bin". The length limit is checked on the name as given, before
// slashes and dots are dropped, and ".." is refused rather than resolved.
std::optional<std::string> normalize_member_path(const std::string& name) {
  if (name.size() > kMemberPathBytes || name.find('\0') != std::string::npos) return std::nullopt;
  std::string out;
  std::size_t components = 0;
  std::size_t at = 0;
  // The bound is inclusive because the last piece has no slash after it: find is then cut to
  // size(), and at becomes size() + 1, which ends the loop.
  while (at <= name.size()) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view piece = std::string_view(name).substr(at, slash - at);
    at = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == ".." || ++components > kMemberPathDepth) return std::nullopt;
    if (!out.empty()) out += '/';
    out += piece;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The layer is an exclusive bound, so UINT64_MAX clears the whole range. An empty path gives an
// empty prefix, which every key starts with.
void remove_lower_descendants(ImageTree& tree, const std::string& path, std::uint64_t layer) {
  const std::string prefix = path.empty() ? std::string() : path + "/";
  std::vector<ImageTree::iterator> doomed;
  for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.starts_with(prefix); ++it)
    if (it->second.layer < layer) doomed.push_back(it);
  // Erasing from a std::map leaves the other gathered iterators valid.
  for (auto it : doomed) tree.erase(it);
}

std::vector<std::pair<std::string, bool>> topmost_whiteouts(const WhiteoutSet& set) {
  if (auto top = set.find(""); top != set.end()) return {{"", top->second}};
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& [path, remove_self] : set) {
    bool covered = false;
    // The climb goes on past ancestors that are not in the set: with "a" and "a/b/c" only "a" is
    // returned. An opaque marker covers as well as a whiteout does, since both clear everything
    // below from lower layers.
    for (std::string up = parent_of(path); !up.empty() && !covered; up = parent_of(up)) covered = set.contains(up);
    if (!covered) out.emplace_back(path, remove_self);
  }
  return out;
}

Status ImageMerge::add_layer(ByteStream& tar) {
  const std::uint64_t layer = layers_++;
  TarReader reader(tar);
  WhiteoutSet whiteouts;
  WhiteoutFolders whiteout_folders;
  // The index advances on every member, skipped ones too, because a MemberRef finds its bytes
  // again by this position.
  for (std::uint64_t index = 0;; ++index) {
    auto next = TRY(reader.next());
    if (!next) break;
    TarMember& m = *next;
    // The count of members runs over all layers together, so many small layers meet the same limit
    // as one large one.
    if (++seen_ > kImageMembersSeen || tree_.size() > kImageTreeEntries) return too_many_files();
    // Keyed by the bytes the layer holds until the tree is finished, so
    // that names which would list alike stay apart.
    auto path = normalize_member_path(tidy_tar_path(std::move(m.path)));
    if (!path) continue;
    const std::size_t slash = path->rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : path->substr(0, slash);
    const std::string base = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (base == ".wh..wh..opq") {
      // try_emplace leaves a true already set by a whiteout of the same folder, and the whiteout
      // branch below overwrites a false, so removal of the folder itself wins in either order.
      whiteouts.try_emplace(parent, false);
      continue;
    }
    if (base.starts_with(".wh.")) {
      whiteouts[parent.empty() ? base.substr(4) : parent + "/" + base.substr(4)] = true;
      if (!parent.empty()) {
        std::uint64_t& modified = whiteout_folders[parent];
        modified = std::max<std::uint64_t>(modified, m.mtime);
      }
      continue;
    }
    ImageNode node;
    node.modified = m.mtime;
    node.mode = m.mode;
    node.layer = layer;
    const std::string& link = m.link;
    switch (m.type) {
      case '0':
      case 'S':
        node.data = MemberRef{layer, index};
        node.size = m.size;
        break;
      // A hard link takes over the target's node, including its MemberRef, so both names read the
      // same stored bytes. The target must already be in the tree, from a lower layer or earlier
      // in this one. The node keeps this layer's number, so this layer's whiteouts spare it.
      case '1': {
        if (link.empty()) continue;
        auto target_path = normalize_member_path(link);
        if (!target_path) continue;
        auto target = tree_.find(*target_path);
        if (target == tree_.end() || target->second.folder) continue;
        node.data = target->second.data;
        node.size = target->second.size;
        node.modified = target->second.modified;
        node.mode = target->second.mode;
        node.link = target->second.link;
        break;
      }
      case '2':
        if (link.empty() || link.size() > kMemberPathBytes || link.find('\0') != std::string::npos) continue;
        node.link = link;
        break;
      case '5':
        node.folder = true;
        break;
      default:
        continue;
    }
    // A file or link replaces a folder with everything in it, whatever layer that came from. A
    // folder laid over a folder keeps the entries already there.
    if (!node.folder) remove_lower_descendants(tree_, *path, UINT64_MAX);
    make_ancestors_folders(tree_, *path);
    tree_.insert_or_assign(*path, std::move(node));
  }
  apply_whiteouts(tree_, whiteouts, whiteout_folders, layer);
  return {};
}

ImageTree ImageMerge::finish() {
  resolve_image_links(tree_);
  return with_listed_names(std::move(tree_));
}

// The image's layer list has to run from the base up. The first layer that fails ends the merge
// with its error, and no partial tree is returned.
Result<ImageTree> merge_image_layers(const ContainerImage& image) {
  ImageMerge merge;
  for (const ImageLayer& layer : image.layers) {
    auto reader = TRY(open_layer_reader(image, layer));
    TRY(merge.add_layer(*reader));
  }
  return merge.finish();
}

Result<SharedImageTree> merged_image_tree(const fs::path& path) {
  // The stamp is taken before the image is read, so if the file changes during the build, the tree
  // is kept under the earlier stamp and a later call does not match it.
  const ImageFileStamp stamp = TRY(image_file_stamp(path));
  {
    std::lock_guard lock(g_trees_mutex);
    for (const KeptTree& kept : g_trees)
      if (kept.stamp == stamp && same_image_path(kept.path, path)) return kept.tree;
  }
  SharedImage image = TRY(opened_container_image(path));
  if (!image) return image_broken(Message("container_image.no_manifest"));
  auto tree = std::make_shared<const ImageTree>(TRY(merge_image_layers(*image)));
  std::lock_guard lock(g_trees_mutex);
  // Another thread may have built the same image meanwhile; dropping its entry keeps one tree a
  // path. Callers that already hold the dropped tree keep it alive through their shared pointer.
  std::erase_if(g_trees, [&](const KeptTree& kept) { return same_image_path(kept.path, path); });
  if (g_trees.size() >= kImageTreesKept) g_trees.erase(g_trees.begin());
  g_trees.push_back(KeptTree{path, stamp, tree});
  return SharedImageTree(tree);
}

}  // namespace quendral
