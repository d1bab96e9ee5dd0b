#include "core/archive/image_road.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/archive/image_registry.h"
#include "core/archive/image_source.h"
#include "core/archive/image_tree.h"
#include "core/archive/layer_reader.h"
#include "core/archive/tar_reader.h"
#include "core/base/path_pieces.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct WantedImageFile {
  MemberPlace place;
  MemberRef data;
  std::uint32_t mode = 0644;
  std::int64_t time = 0;
};

// For one layer: member position -> the wanted files that need its bytes.
using LayerPlan = std::map<std::uint64_t, std::vector<const WantedImageFile*>>;

Status copy_written_member(std::uint64_t& budget, const MemberPlace& from, const WantedImageFile& to) {
  OwnedFd source = TRY(open_member_file(from));
  const std::string shown = from.path().string();
  auto read = [&](std::span<std::uint8_t> out) -> Result<std::size_t> {
    const ssize_t n = read_retrying(source.get(), out.data(), out.size());
    if (n < 0) return Error::os(errno, shown);
    return static_cast<std::size_t>(n);
  };
  return write_member_file(budget, to.place, read, to.time, to.mode);
}

Status write_layer_members(const ContainerImage& image, std::uint64_t layer, LayerPlan& plan, std::uint64_t& budget) {
  if (layer >= image.layers.size()) return image_broken(Message("container_image.layer"));
  auto stream = TRY(open_layer_reader(image, image.layers[layer]));
  TarReader reader(*stream);
  // Members are counted as the merge counts them: the reader folds long
  // names and pax records into the member they describe.
  for (std::uint64_t index = 0; !plan.empty(); ++index) {
    auto next = TRY(reader.next());
    if (!next) break;
    auto wanted = plan.find(index);
    if (wanted == plan.end()) continue;
    const std::vector<const WantedImageFile*> places = std::move(wanted->second);
    plan.erase(wanted);
    auto read = [&reader](std::span<std::uint8_t> out) { return reader.read_data(out); };
    TRY(write_member_file(budget, places.front()->place, read, places.front()->time, places.front()->mode));
    for (std::size_t i = 1; i < places.size(); ++i) TRY(copy_written_member(budget, places.front()->place, *places[i]));
  }
  return {};
}

// The piece of the stored path `stored` that stands `from_end` pieces
// before its last, where it is listed as `listed`.
std::optional<std::string_view> stored_piece(std::string_view stored, std::size_t from_end, std::string_view listed) {
  const std::vector<std::string_view> pieces = path_pieces(stored);
  if (from_end >= pieces.size()) return std::nullopt;
  const std::string_view piece = pieces[pieces.size() - 1 - from_end];
  if (to_valid_utf8(piece) != listed) return std::nullopt;
  return piece;
}

// Gives the pieces of a place (those below its destination) the bytes of
// the entry's stored path.
void use_stored_image_name_bytes(const ImageNode& node, std::vector<std::string>& parts) {
  if (node.stored_path.empty()) return;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (holds_replacement_character(parts[i]))
      if (auto piece = stored_piece(node.stored_path, parts.size() - 1 - i, parts[i])) parts[i].assign(*piece);
}

// Whether an entry below `path` (and below the selected one) stands for a
// link: what lies under it comes out as that link, not as copies.
bool lies_under_a_link(const ImageTree& tree, const MemberSelection& selection, const std::string& path) {
  for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > selection.name.size();
       slash = path.rfind('/', slash - 1)) {
    auto it = tree.find(path.substr(0, slash));
    if (it != tree.end() && it->second.made_from_link) return true;
    if (slash == 0) break;
  }
  return false;
}

}  // namespace

Status extract_image_road(const fs::path& image_path, ExtractionCall& call) {
  SharedImageTree tree = TRY(merged_image_tree(image_path));
  std::vector<WantedImageFile> wanted;
  for (const auto& [path, node] : *tree) {
    if (!member_selected(call.selection, path) || lies_under_a_link(*tree, call.selection, path)) continue;
    auto place = member_target_path(call.selection, path);
    if (!place) {
      TRY(refuse_unsafe_member(call.moving, call.selection, path));
      ++call.left_out.outside;
      continue;
    }
    use_stored_image_name_bytes(node, place->parts);
    call.found(*place);
    // A link comes out as a link where it stays inside the destination;
    // the one named itself comes out as what it leads to, as it is listed.
    if (node.made_from_link && !place->parts.empty()) {
      if (call.moving && !link_stays_inside(*place, *node.made_from_link)) return cannot_come_out(path);
      defer_member_link(call.deferred, call.left_out, *place, *node.made_from_link);
      continue;
    }
    if (node.folder) {
      TRY(make_member_folder(*place));
      call.deferred.folders.push_back(DeferredMembers::Folder{*place, node.mode});
    } else if (node.data) {
      wanted.push_back(WantedImageFile{std::move(*place), *node.data, node.mode,
                                       static_cast<std::int64_t>(node.modified)});
    }
  }
  SharedImage image = TRY(opened_container_image(image_path));
  if (!image) return image_broken(Message("container_image.no_manifest"));

  std::map<std::uint64_t, LayerPlan> plans;
  for (const WantedImageFile& file : wanted) plans[file.data.layer][file.data.member].push_back(&file);
  for (auto& [layer, plan] : plans) TRY(write_layer_members(*image, layer, plan, call.budget));
  return {};
}

Result<std::vector<std::string>> image_member_file_names(const fs::path& image,
                                                         const std::vector<std::string>& members) {
  std::vector<std::string> names = last_path_pieces(members);
  if (std::none_of(names.begin(), names.end(), holds_replacement_character)) return names;
  SharedImageTree tree = TRY(merged_image_tree(image));
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (!holds_replacement_character(names[k])) continue;
    const std::size_t depth = path_pieces(members[k]).size();
    // The member's own entry, then those below it.
    auto named_by = [&](const std::string& key, const ImageNode& node) {
      const std::size_t below = path_pieces(key).size() - depth;
      auto piece = stored_piece(node.stored_path, below, names[k]);
      if (piece) names[k].assign(*piece);
      return piece.has_value();
    };
    if (auto own = tree->find(members[k]); own != tree->end() && named_by(own->first, own->second)) continue;
    const std::string prefix = members[k] + "/";
    for (auto it = tree->lower_bound(prefix); it != tree->end() && it->first.starts_with(prefix); ++it)
      if (named_by(it->first, it->second)) break;
  }
  return names;
}

}  // namespace quendral
