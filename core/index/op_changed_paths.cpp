/*
 * The kind decides whether the items count; with an empty destination as well, the result can be
 * empty.
 */
#include "core/index/op_changed_paths.h"

#include "core/index/folder_listing.h"

namespace quendral {

std::vector<std::string> op_changed_paths(FileOpKind kind, const std::vector<std::string>& items,
                                          const std::string& destination) {
  std::vector<std::string> paths;
  switch (kind) {
    case FileOpKind::Move:
    case FileOpKind::Trash:
    case FileOpKind::Delete:
    case FileOpKind::Create:
      paths = items;
      break;
    default:
      break;
  }
  // Destination "/b" gives "/b/new", a path whose parent is the folder itself.
  if (!destination.empty()) paths.push_back(is_pack(kind) ? destination : join_folder_path(destination, "new"));
  return paths;
}

}  // namespace quendral
