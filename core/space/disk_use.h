#pragma once
// Every place the program keeps data of its own or caused outside its
// folder, each with its size, where it is, what it holds and what clearing
// it costs: the list behind `--disk` and the Disk use area of Settings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"

namespace quendral {

struct Config;
struct LoadedModels;

enum class DiskEntryKind { own, model, outside };

struct DiskEntry {
  // One of the own keys (store, index, previews, peek, inside, libreoffice,
  // log, clamav), a model folder's name, "tectonic", or "image:" + reference.
  std::string key;
  std::string label;
  Message what;
  Message cost;
  std::vector<std::filesystem::path> paths;  // what clearing removes; none for images
  std::uint64_t size = 0;
  bool rebuildable = false;  // own entries only
  bool in_use = false;       // models only
  DiskEntryKind kind = DiskEntryKind::own;
};

// Own entries (fixed order; "inside" only when such folders exist), the
// downloaded models, the folders of made-outside.txt, and, with `with_images`,
// the pulled preview images. Never fails: what cannot be read counts 0 or
// is left out. Reads the disk and may run the container runtime.
std::vector<DiskEntry> disk_use_report(const Config& config, const LoadedModels& loaded, bool with_images);

// The lines of made-outside.txt that may be listed and cleared: absolute
// paths, compared in normal form, that are neither the root, the home folder
// nor one of its ancestors, nor the program's cache folder or above it.
bool is_clearable_outside_line(const std::filesystem::path& line, const std::optional<std::filesystem::path>& home,
                               const std::optional<std::filesystem::path>& cache);

// (cache folder)/quendral/made-outside.txt
std::optional<std::filesystem::path> made_outside_file();
// The most of it that is read (a line a folder).
inline constexpr std::uint64_t kMadeOutsideCap = 1u << 20;

}  // namespace quendral
