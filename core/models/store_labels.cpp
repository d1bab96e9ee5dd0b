/*
 * Maps the entry names of Ollama and Hugging Face stores to readable labels. For Ollama, the
 * manifests are walked first to collect which models use each blob and in which role, and labels
 * are written only afterwards, because models can share a blob. The Hugging Face functions fill
 * their labels directly, one from link targets and one from folder names. Each call starts with
 * its own entry budget. Whatever cannot be read or parsed is skipped, so a result may be partial
 * or empty without saying so.
 */
#include "core/models/store_labels.h"

#include <map>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {

Hook<std::string(const std::string& key)> store_role_text_hook("models.store_role_text");

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Folders, files and links all count, so this bounds the work of a call and not the number of
// labels.
constexpr std::size_t kMaxStoreEntries = 100'000;
// A manifest of exactly this size is still read; a larger one is skipped whole, not cut.
constexpr std::size_t kMaxManifestBytes = 1'048'576;
constexpr std::size_t kMaxManifestLayers = 1'000;
constexpr std::size_t kMaxRoleKind = 40;
constexpr std::size_t kShownModels = 3;

// Without a hook the key itself becomes the text, so a label then holds
// "local_models.part.license" as it stands.
std::string role_text(const std::string& key) {
  if (auto text = store_role_text_hook.get()) return text(key);
  return key;
}

// A depth-first walk of `top` that looks at no more than `budget` entries
// in all; links are never entered. `visit` gets each entry with its depth
// (1 for the entries of `top`) and says whether to enter a folder.
template <class Visit>
void walk_bounded(const fs::path& top, std::size_t& budget, unsigned depth, Visit& visit) {
  // The error code is local to this folder: a failure ends its loop quietly, and the caller one
  // level up goes on with its next entry.
  std::error_code ec;
  fs::directory_iterator it(top, ec), end;
  for (; !ec && it != end && budget > 0; it.increment(ec)) {
    // Spent before the kind is known, so entries that fail below count too. The budget is a
    // reference shared with the deeper calls.
    --budget;
    const fs::directory_entry& entry = *it;
    std::error_code kind_ec;
    // symlink_status describes the link and not its target, so a link to a folder does not pass
    // is_directory, and a cycle of links cannot trap the walk.
    const fs::file_status status = entry.symlink_status(kind_ec);
    if (kind_ec) continue;
    if (visit(entry.path(), status, depth) && fs::is_directory(status)) walk_bounded(entry.path(), budget, depth + 1, visit);
  }
}

std::optional<std::string> read_manifest_text(const fs::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file || file->size() > kMaxManifestBytes) return std::nullopt;
  std::string text(file->size(), '\0');
  // A short read shortens the text to what arrived; if that breaks the JSON, the caller drops the
  // manifest.
  text.resize(read_file_at(*file, 0, text.data(), text.size()));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Takes the part after the last dot of the media type: "application/vnd.ollama.image.params" gives
// "params", which is then put into words. The weights ("model") get an empty role, so their label
// is just the model names. A missing media type gives an empty role as well.
std::string layer_role(const json& layer) {
  std::string kind;
  if (auto media = layer.find("mediaType"); media != layer.end() && media->is_string()) {
    const std::string& type = media->get_ref<const std::string&>();
    const std::size_t dot = type.rfind('.');
    kind = dot == std::string::npos ? type : type.substr(dot + 1);
  }
  if (kind == "model") return {};
  static constexpr std::string_view kKnown[] = {"params", "system", "license", "adapter", "template", "messages",
                                                "projector"};
  for (std::string_view known : kKnown)
    if (kind == known) return role_text("local_models.part." + kind);
  // An unknown kind is shown as the manifest spells it. It is cut by code points and not bytes, so
  // no character is split.
  std::u32string points = to_code_points(kind);
  if (points.size() > kMaxRoleKind) points.resize(kMaxRoleKind);
  return from_code_points(points);
}

// Leaves out the parts that are defaults: on the public registry "library", "llama3" and "latest"
// give "llama3:latest", and a space "me" gives "me/llama3:latest". Any other host stays in front,
// together with its space.
std::string model_name_of(const std::string& host, const std::string& space, const std::string& model,
                          const std::string& tag) {
  if (host != kOllamaRegistryHost) return host + "/" + space + "/" + model + ":" + tag;
  if (space != "library") return space + "/" + model + ":" + tag;
  return model + ":" + tag;
}

// The rest of a Hugging Face repository folder's name with "--" as "/":
// "models--org--name" -> "org/name".
std::optional<std::string> hf_repository_id(const std::string& folder) {
  for (std::string_view prefix : {"models--", "datasets--", "spaces--"}) {
    if (!folder.starts_with(prefix) || folder.size() == prefix.size()) continue;
    std::string rest = folder.substr(prefix.size());
    std::string id;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // Pairs are taken from the left, so "a---b" becomes "a/-b". At the last character the
      // comparison sees only one, so a single trailing dash is kept.
      if (rest.compare(i, 2, "--") == 0) {
        id += '/';
        ++i;
      } else {
        id += rest[i];
      }
    }
    return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ollama_blob_name(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto digest = entry.find("digest");
  if (digest == entry.end() || !digest->is_string()) return std::nullopt;
  std::string name = digest->get<std::string>();
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) name[colon] = '-';
  // Separators are refused so that the result is one plain file name inside the store.
  if (!name.starts_with("sha256-") || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
  return name;
}

StoreLabels ollama_store_labels(const fs::path& blobs) {
  StoreLabels labels;
  if (!blobs.has_parent_path() || blobs.parent_path() == blobs) return labels;
  // blob -> role -> models
  std::map<std::string, std::map<std::string, std::set<std::string>>> uses;
  // The folder names on the current path: host, space and model for depths 1 to 3. Because the
  // walk is depth first, all three belong to the file when one is met at depth 4.
  std::vector<std::string> names(3);
  auto visit = [&](const fs::path& path, const fs::file_status& status, unsigned depth) {
    const std::string name = path.filename().native();
    if (!is_valid_utf8(name) || fs::is_symlink(status)) return false;
    if (fs::is_directory(status)) {
      if (depth > 3) return false;
      names[depth - 1] = name;
      return true;
    }
    if (depth != 4 || !fs::is_regular_file(status)) return false;
    std::optional<std::string> text = read_manifest_text(path);
    if (!text) return false;
    // With exceptions turned off, bad JSON yields a discarded value, which fails the object test
    // below.
    const json manifest = json::parse(*text, nullptr, false);
    if (!manifest.is_object()) return false;
    const std::string model = model_name_of(names[0], names[1], names[2], name);
    if (auto config = manifest.find("config"); config != manifest.end())
      if (auto blob = ollama_blob_name(*config)) uses[*blob][role_text("local_models.part.config")].insert(model);
    if (auto layers = manifest.find("layers"); layers != manifest.end() && layers->is_array()) {
      std::size_t seen = 0;
      for (const json& layer : *layers) {
        // Layers without a usable digest count too; exactly kMaxManifestLayers are looked at
        // before the loop stops.
        if (seen++ == kMaxManifestLayers) break;
        if (auto blob = ollama_blob_name(layer)) uses[*blob][layer_role(layer)].insert(model);
      }
    }
    return false;
  };
  std::size_t budget = kMaxStoreEntries;
  walk_bounded(blobs.parent_path() / "manifests", budget, 1, visit);

  // Sorted maps and sets keep the label independent of the order of the walk. Five models a to e
  // sharing one licence blob give "a:1, b:1, c:1 +2 · licence"; further roles follow after "; ".
  for (const auto& [blob, roles] : uses) {
    std::string label;
    for (const auto& [role, models] : roles) {
      if (!label.empty()) label += "; ";
      std::size_t shown = 0;
      for (const std::string& model : models) {
        if (shown == kShownModels) break;
        if (shown++ > 0) label += ", ";
        label += model;
      }
      if (models.size() > kShownModels) label += " +" + std::to_string(models.size() - kShownModels);
      if (!role.empty()) label += " \u00b7 " + role;
    }
    labels.emplace(blob, std::move(label));
  }
  return labels;
}

StoreLabels hf_repo_store_labels(const fs::path& blobs) {
  StoreLabels labels;
  if (!blobs.has_parent_path() || blobs.parent_path() == blobs) return labels;
  const fs::path repository = blobs.parent_path();
  std::optional<std::string> id;
  // A repository folder without a known prefix still gets labels, only without the id in front.
  if (const std::string folder = repository.filename().native(); is_valid_utf8(folder)) id = hf_repository_id(folder);
  const fs::path snapshots = repository / "snapshots";
  auto visit = [&](const fs::path& path, const fs::file_status& status, unsigned depth) {
    // Folders down to depth 5 are entered, so links are seen down to depth 6.
    if (fs::is_directory(status)) return depth <= 5;
    if (!fs::is_symlink(status)) return false;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return false;
    const std::string blob = target.filename().native();
    // The last part of the link's target is the blob's name. When several revisions link to one
    // blob, the first link met names it, and that depends on directory order.
    if (blob.empty() || !is_valid_utf8(blob) || labels.contains(blob)) return false;
    std::string inside;
    bool revision = true;
    // The first part is the revision and is dropped: "abc/onnx/model.onnx" gives
    // "onnx/model.onnx". A link lying directly in "snapshots" leaves nothing and is skipped.
    for (const fs::path& part : path.lexically_relative(snapshots)) {
      if (revision) {
        revision = false;
        continue;
      }
      if (!inside.empty()) inside += '/';
      inside += to_valid_utf8(part.native());
    }
    if (inside.empty()) return false;
    labels.emplace(blob, id ? *id + " \u00b7 " + inside : inside);
    return false;
  };
  std::size_t budget = kMaxStoreEntries;
  walk_bounded(snapshots, budget, 1, visit);
  return labels;
}

StoreLabels hf_hub_store_labels(const fs::path& hub) {
  StoreLabels labels;
  std::size_t budget = kMaxStoreEntries;
  std::error_code ec;
  fs::directory_iterator it(hub, ec), end;
  // Only the hub's own entries are looked at, and the name alone decides; files and folders are
  // not told apart.
  for (; !ec && it != end && budget > 0; it.increment(ec), --budget) {
    const std::string name = it->path().filename().native();
    if (!is_valid_utf8(name)) continue;
    if (auto id = hf_repository_id(name)) labels.emplace(name, std::move(*id));
  }
  return labels;
}

}  // namespace quendral
