#pragma once
// The file tree a container started from an image would see: the image's
// layers laid over each other, lowest first, with whiteouts (".wh.<name>")
// and opaque markers (".wh..wh..opq") applied at the end of each layer, then
// every link resolved inside the image. The last two trees built are kept.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/archive/container_image.h"

namespace quendral {

inline constexpr std::uint64_t kImageMembersSeen = 2'000'000;
inline constexpr std::size_t kImageTreeEntries = 500'000;
inline constexpr std::size_t kImageTreesKept = 2;

// Where a file's bytes lie: the layer (from 0, base first) and the member's
// position in that layer's tar stream (long-name and pax entries not
// counted; whiteouts, skipped members and devices counted).
struct MemberRef {
  std::uint64_t layer = 0;
  std::uint64_t member = 0;
  bool operator==(const MemberRef&) const = default;
};

struct ImageNode {
  std::optional<MemberRef> data;  // files only
  std::optional<std::string> link;  // a symbolic link's target; none in a finished tree
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint64_t layer = 0;
  std::uint32_t mode = 0644;
  bool folder = false;
  // In a finished tree, the target of the symbolic link this entry stands
  // for, as the layer holds its bytes (its copy of what the link leads to
  // is what a listing shows); a copy out makes the link instead.
  std::optional<std::string> made_from_link;
  // In a finished tree, the path as the layers hold it, where the key lists
  // it otherwise (see with_listed_names; the same pieces between its
  // slashes): a copy out writes the bytes of its last pieces.
  std::string stored_path;
};

// Sorted by the bytes of the path, so a folder's entries are one range.
// While the layers are laid, and their links resolved, paths are the bytes
// the layers hold; a finished tree is keyed by the names a listing shows.
using ImageTree = std::map<std::string, ImageNode>;
using SharedImageTree = std::shared_ptr<const ImageTree>;

// The tree of the image at `path` (an image archive or a layout's
// "index.json"), built once while the file stays unchanged.
Result<SharedImageTree> merged_image_tree(const std::filesystem::path& path);
Result<ImageTree> merge_image_layers(const ContainerImage& image);

// The merge over layer streams already unpacked (the fuzz target's road).
class ByteStream;
class ImageMerge {
 public:
  // Lays one more layer over the tree.
  Status add_layer(ByteStream& tar);
  // Resolves the links and hands the tree over.
  ImageTree finish();

 private:
  ImageTree tree_;
  std::uint64_t layers_ = 0;
  std::uint64_t seen_ = 0;
};

// "//a///b/" is "a/b"; none for "..", NUL bytes, nothing left, more than 64
// components or 4,096 bytes.
std::optional<std::string> normalize_member_path(const std::string& name);

// Removes the entries under `path` (everything for "") put there by a layer
// below `layer`.
void remove_lower_descendants(ImageTree& tree, const std::string& path, std::uint64_t layer);

// Path -> remove the path itself too (a whiteout) or only what lies under it
// (an opaque marker).
using WhiteoutSet = std::unordered_map<std::string, bool>;
// The paths with no ancestor in the set; "" alone when the top is in it.
std::vector<std::pair<std::string, bool>> topmost_whiteouts(const WhiteoutSet& set);

// The tree keyed by the names a listing shows. A piece of a path that is
// no UTF-8 is listed with one U+FFFD for each broken sequence, unless
// another piece of its folder would list alike (x\xfe beside x\xff, or
// beside a UTF-8 "x\uFFFD"): then each such piece keeps its own bytes,
// which are drawn with U+FFFD all the same, so that no entry hides
// another. An entry listed otherwise than its bytes keeps them in
// `stored_path`.
ImageTree with_listed_names(ImageTree tree);

// Replaces every link by what it leads to inside the image: a file node
// reading the target's bytes, or a folder holding copies of the target's
// entries, either keeping the link's text in `made_from_link`; links that
// lead nowhere, loop or reach the top are left out.
void resolve_image_links(ImageTree& tree);

}  // namespace quendral
