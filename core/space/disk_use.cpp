/*
 * Builds the list of places that take up disk space, each with its texts, paths and size.
 * disk_use_report starts the container questions on another thread, measures the cache, the models
 * and the outside folders meanwhile, and appends the images last, so the order of the groups is
 * fixed. Outside folders come from a text file in the cache folder; as a listed entry can later be
 * deleted with everything in it, each line must pass is_clearable_outside_line first. The keys set
 * here are what the clearing code goes by.
 */
#include "core/space/disk_use.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/stop.h"
#include "core/base/own_thread.h"
#include "core/base/utf8.h"
#include "core/config/config.h"
#include "core/index/measure_folder.h"
#include "core/models/model_rows.h"
#include "core/platform/program_folders.h"
#include "core/platform/kept_file.h"
#include "core/text/text_lines.h"
#include "core/tools/container_images.h"
#include "core/tools/tool_kinds.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// One row of the program's own places in its cache folder. The key also forms the message names,
// "disk.log.what" and "disk.log.cost" for "log", so a new row needs both texts. The first part is
// the main one: it gives the label and is listed even when absent.
struct OwnPlace {
  std::string_view key;
  std::initializer_list<std::string_view> parts;
  bool rebuildable;
};

// "inside" stands in its place in the order but is found by name.
const OwnPlace kOwnPlaces[] = {
    {"store", {"search.db", "search.db-wal", "search.db-shm"}, true},
    {"index", {"index.bin", "index.tmp"}, true},
    {"previews", {"previews"}, true},
    {"peek", {"peek", "nested", "archive-index"}, true},
    {"inside", {}, true},
    {"libreoffice", {"libreoffice-profile", "libreoffice-index-profile"}, true},
    {"log", {"helper.log"}, false},
    {"clamav", {"clamav"}, true},
};

// Images that earlier versions pulled by default and no preview uses now.
struct FormerImage {
  std::string_view tool;
  std::string_view reference;
};
const FormerImage kFormerImages[] = {
    {"imagemagick", "docker.io/dpokidov/imagemagick:latest"},
};

// A link whose target is gone counts as missing.
bool exists_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_folder_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t measured(const fs::path& path) {
  const auto size = measure_folder(path.string(), StopFlag{});
  return size ? size->bytes : 0;
}

DiskEntry own_entry(const OwnPlace& place, const std::vector<fs::path>& paths, std::string label) {
  DiskEntry entry;
  entry.key = std::string(place.key);
  entry.label = std::move(label);
  entry.what = Message("disk." + entry.key + ".what");
  entry.cost = Message("disk." + entry.key + ".cost");
  entry.paths = paths;
  for (const auto& path : paths) entry.size += measured(path);
  entry.rebuildable = place.rebuildable;
  entry.kind = DiskEntryKind::own;
  return entry;
}

void add_own_entries(const fs::path& cache, std::vector<DiskEntry>& out) {
  for (const OwnPlace& place : kOwnPlaces) {
    // Must be handled before the general case below, which reads the first part and would find
    // this row's list empty.
    if (place.key == "inside") {
      std::vector<fs::path> folders;
      std::error_code ec;
      for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        // The repaired name serves the comparison only; the path kept is the one the disk gave.
        const std::string name = to_valid_utf8(it->path().filename().string());
        if (name.starts_with("inside-") && is_folder_following_links(it->path())) folders.push_back(it->path());
      }
      if (folders.empty()) continue;
      // A folder is read in no particular order; sorting makes the list the same each time.
      std::sort(folders.begin(), folders.end());
      out.push_back(own_entry(place, folders, "inside-\u2026/"));
      continue;
    }
    std::vector<fs::path> paths;
    bool first = true;
    for (std::string_view part : place.parts) {
      fs::path path = cache / part;
      // Without its "-wal" and "-shm" files the store lists "search.db" alone. The main part
      // always stays at the front, where the clearing code looks for the database.
      if (first || exists_following_links(path)) paths.push_back(std::move(path));
      first = false;
    }
    std::string label(*place.parts.begin());
    // A dot marks a file: "search.db" stays as it is, "previews" becomes "previews/".
    if (label.find('.') == std::string::npos) label += '/';
    out.push_back(own_entry(place, paths, std::move(label)));
  }
}

void add_outside_entries(std::vector<DiskEntry>& out) {
  const auto file = made_outside_file();
  if (!file) return;
  const auto read = read_kept_file(*file, kMadeOutsideCap, KeptFileLinks::Refuse);
  if (!read || !*read) return;
  const std::string& text = **read;
  const auto home = home_dir();
  const auto cache = app_cache_dir();
  for (const std::string_view line : text_lines(text)) {
    if (line.empty()) continue;
    const fs::path path(line);
    // Checked on each reading, as the file may hold a line that must not be offered for deletion.
    // Folders already gone are left out too.
    if (!is_clearable_outside_line(path, home, cache) || !is_folder_following_links(path)) continue;
    DiskEntry entry;
    entry.key = "tectonic";
    entry.label = "Tectonic";
    entry.what = Message("disk.tectonic.what");
    entry.cost = Message("disk.tectonic.cost");
    entry.paths = {path};
    entry.size = measured(path);
    entry.kind = DiskEntryKind::outside;
    out.push_back(std::move(entry));
  }
}

void add_image_entries(const Config& config, std::vector<DiskEntry>& out) {
  // Without a container runtime there are no images to ask about, and the report simply has none.
  const auto runtime = find_container_runtime(config.preview.container);
  if (!runtime) return;
  struct Candidate {
    std::string tool;
    std::string reference;
    bool former;
  };
  std::vector<Candidate> candidates;
  // Configured images come before the former ones, so the duplicate check below keeps the
  // configured one. A former default that the configuration still names is therefore not shown as
  // unused.
  for (const auto& [tool, reference] : config.preview.images) candidates.push_back({tool, reference, false});
  for (const FormerImage& former : kFormerImages)
    candidates.push_back({std::string(former.tool), std::string(former.reference), true});
  std::set<std::string> seen;
  // Points into candidates, which must not grow from here on, or the pointers would dangle.
  std::vector<const Candidate*> asked;
  for (const Candidate& candidate : candidates)
    if (!candidate.reference.empty() && seen.insert(candidate.reference).second) asked.push_back(&candidate);
  // One run of the runtime per image, all at once: one after another they
  // cost more than the rest of the report together. Each waits on a thread
  // of its own, not on the work pool, whose threads measure the folders
  // meanwhile.
  std::vector<std::future<std::optional<std::uint64_t>>> asking;
  for (const Candidate* candidate : asked)
    asking.push_back(on_own_thread([&runtime, candidate] {
      return container_image_size(runtime->path, candidate->reference);
    }));
  std::vector<std::optional<std::uint64_t>> sizes;
  // Collected in the order asked, so sizes[i] belongs to asked[i]. Waiting for every answer here
  // also keeps runtime and the candidates alive for as long as the threads use them.
  for (auto& answer : asking) sizes.push_back(answer.get());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const Candidate& candidate = *asked[i];
    const auto& size = sizes[i];
    // An image without a size gets no entry.
    if (!size) continue;
    DiskEntry entry;
    entry.key = "image:" + candidate.reference;
    entry.label = candidate.reference;
    entry.size = *size;
    entry.kind = DiskEntryKind::outside;
    if (candidate.former) {
      entry.what = Message("disk.image.former", {{"tool", candidate.tool}});
      entry.cost = Message("disk.image.former_cost");
    } else {
      auto described = describe_tool_images(candidate.tool, candidate.reference);
      entry.what = described ? std::move(*described)
                             : Message("disk.image.what", {{"tool", candidate.tool},
                                                           {"runtime", std::string(runtime->name)}});
      entry.cost = Message("disk.image.cost");
    }
    out.push_back(std::move(entry));
  }
}

// The path in normal form without a trailing separator.
fs::path normal(const fs::path& path) {
  fs::path n = path.lexically_normal();
  // "/a/b/" ends in an empty file name and becomes "/a/b"; the root has no file name either and is
  // returned as it is.
  if (n.has_filename() || n == n.root_path()) return n;
  return n.parent_path();
}

// `outer` is `inner` or one of its ancestors.
bool is_same_or_above(const fs::path& outer, const fs::path& inner) {
  const fs::path o = normal(outer);
  const fs::path i = normal(inner);
  auto oi = o.begin();
  auto ii = i.begin();
  // Goes part by part, not letter by letter: "/home/al" is above "/home/al/x" but not above
  // "/home/alice". An inner path that ends first is the shorter one, so the answer is no.
  for (; oi != o.end(); ++oi, ++ii)
    if (ii == i.end() || *oi != *ii) return false;
  return true;
}

}  // namespace

std::optional<fs::path> made_outside_file() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "made-outside.txt";
}

bool is_clearable_outside_line(const fs::path& line, const std::optional<fs::path>& home,
                               const std::optional<fs::path>& cache) {
  // A relative line would mean a different folder depending on where the program was started.
  if (!line.is_absolute()) return false;
  const fs::path path = normal(line);
  if (path == path.root_path()) return false;
  // Both as written and with links resolved: a link to the home folder
  // counts as the home folder.
  std::error_code ec;
  // Resolves the part of the path that exists. If that fails, the loop checks the written form
  // twice and nothing else.
  const fs::path resolved = fs::weakly_canonical(path, ec);
  for (const fs::path& form : {path, ec ? path : resolved}) {
    if (form == form.root_path()) return false;
    // Only the folder itself and those above it are refused: with home "/home/al", both "/home/al"
    // and "/home" fail, while "/home/al/tex" passes. An unknown home or cache folder skips its
    // check.
    if (home && is_same_or_above(form, *home)) return false;
    if (cache && is_same_or_above(form, *cache)) return false;
  }
  return true;
}

std::vector<DiskEntry> disk_use_report(const Config& config, const LoadedModels& loaded, bool with_images) {
  // The container runtime takes longer to start and answer than the folders
  // take to measure: it is asked first, and its entries join the others at
  // the end.
  std::future<std::vector<DiskEntry>> images;
  if (with_images) {
    // Uses the caller's config by reference, so config has to live until the answer is fetched
    // below.
    images = on_own_thread([&config] {
      std::vector<DiskEntry> found;
      add_image_entries(config, found);
      return found;
    });
  }
  std::vector<DiskEntry> out;
  if (const auto cache = app_cache_dir()) add_own_entries(*cache, out);
  for (const ModelRow& row : downloaded_model_rows(config.search, loaded)) {
    DiskEntry entry;
    entry.key = row.name;
    entry.label = row.display_name;
    entry.what = row.row_text;
    entry.cost = Message("disk.model.cost");
    entry.paths = {row.path};
    entry.size = row.size;
    entry.in_use = row.in_use;
    entry.kind = DiskEntryKind::model;
    out.push_back(std::move(entry));
  }
  add_outside_entries(out);
  // The future is valid only if images were asked for; calling get on an empty one is undefined.
  // This waits for the runtime if it is still busy.
  if (images.valid()) std::ranges::move(images.get(), std::back_inserter(out));
  return out;
}

}  // namespace quendral
