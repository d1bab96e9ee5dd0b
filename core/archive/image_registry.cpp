/*
 * Remembers opened images by path together with the size and time their file had. A lookup takes
 * the stamp first and accepts an entry only when stamp and path both match; otherwise the file is
 * opened and its entry replaced. One mutex guards the list and is released while a file is read.
 */
#include "core/archive/image_registry.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct Opened {
  fs::path path;
  ImageFileStamp stamp;
  SharedImage image;
};

std::mutex g_images_mutex;
std::vector<Opened> g_images;  // oldest first

std::vector<std::string> path_components(const fs::path& p) {
  std::vector<std::string> out;
  bool first = true;
  for (const auto& c : p) {
    // A trailing slash yields an empty component. Only a leading "." stays, so "./a" differs from
    // "a".
    if (c.empty() || (c == "." && !first)) continue;
    first = false;
    out.push_back(c.native());
  }
  return out;
}

}  // namespace

bool same_image_path(const fs::path& a, const fs::path& b) { return path_components(a) == path_components(b); }

Result<ImageFileStamp> image_file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno, path.string());
  ImageFileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1'000'000'000)
    stamp.modified = std::pair(static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  return stamp;
}

namespace {

std::optional<SharedImage> kept_for(const fs::path& path, const ImageFileStamp& stamp) {
  std::lock_guard lock(g_images_mutex);
  for (const Opened& o : g_images)
    if (o.stamp == stamp && same_image_path(o.path, path)) return o.image;
  return std::nullopt;
}

}  // namespace

std::optional<SharedImage> kept_container_image(const fs::path& path) {
  auto stamp = image_file_stamp(path);
  if (!stamp) return std::nullopt;
  return kept_for(path, *stamp);
}

Result<SharedImage> opened_container_image(const fs::path& path) {
  const ImageFileStamp stamp = TRY(image_file_stamp(path));
  // A kept null is an answer too: the file is known to be no image.
  if (auto kept = kept_for(path, stamp)) return *kept;
  // An error returns here and is not kept, so the next call tries again.
  auto opened = TRY(open_container_image(path));
  SharedImage image = opened ? std::make_shared<const ContainerImage>(std::move(*opened)) : nullptr;
  std::lock_guard lock(g_images_mutex);
  // Another thread may have entered the same path meanwhile.
  std::erase_if(g_images, [&](const Opened& o) { return same_image_path(o.path, path); });
  if (g_images.size() >= kImagesKept) g_images.erase(g_images.begin());
  g_images.push_back(Opened{path, stamp, image});
  return image;
}

}  // namespace quendral
