/*
 * Reads what a container image offers (names, platforms, layers, configuration) from its JSON
 * documents, without unpacking a layer. open_container_image decides between a layout folder and
 * an archive and hands the source to read_oci or read_docker. read_oci walks a tree of indexes to
 * collect candidates, picks one manifest and takes layers and configuration from it; read_docker
 * takes them from the first entry of one manifest. Both look members up through the source while
 * they work, so it is moved into the result only at the end.
 */
#include "core/archive/container_image.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/hex_digit.h"
#include "core/base/try.h"
#include "core/places/archive_suffixes.h"

namespace quendral {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One image manifest found in an index. The platform is empty when the index gives none or calls
// it unknown; such a candidate can still be chosen as a last resort.
struct Candidate {
  std::optional<std::string> platform;
  std::string member;
};

// The pointer leads into the object passed in, so it is good only while that object lives and is
// unchanged. A value that is no object counts as one without the key.
const json* field(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A value of another type counts as missing; asking the JSON library for a string there would
// throw.
std::optional<std::string> string_field(const json& object, const char* key) {
  const json* v = field(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> digest_member(const json& descriptor) {
  auto digest = string_field(descriptor, "digest");
  if (!digest) return std::nullopt;
  return blob_path_of_digest(*digest);
}

// A bare tag is not added after a full name that ends in it.
void offer_name(std::vector<std::string>& names, const std::string& name) {
  // With "example/app:1.2" known, the tag "1.2" is dropped because a colon stands before the
  // match. After "example/app:11.2" it is kept, since the character before the match is "1". The
  // check works in one direction, so full names have to be offered first.
  for (const std::string& known : names)
    if (known == name || (known.size() > name.size() && known.ends_with(name) && known[known.size() - name.size() - 1] == ':'))
      return;
  names.push_back(name);
}

// Matching the ending covers both the OCI and the Docker media types, whose prefixes differ.
bool is_nested_index(const json& descriptor) {
  auto type = string_field(descriptor, "mediaType");
  return type && (type->ends_with("image.index.v1+json") || type->ends_with("manifest.list.v2+json"));
}

Result<std::optional<ContainerImage>> read_oci(ImageSource source) {
  ContainerImage image;
  std::vector<Candidate> candidates;
  std::set<std::string> nested_read;
  std::size_t documents = 1;
  std::size_t descriptors = 0;
  std::vector<std::pair<json, int>> stack;
  stack.emplace_back(TRY(read_image_json(source, "index.json")), 0);
  while (!stack.empty()) {
    // The document is moved out of the stack before the loop pushes nested ones: manifests points
    // into it, and a growing vector would move its elements.
    auto [document, depth] = std::move(stack.back());
    stack.pop_back();
    const json* manifests = field(document, "manifests");
    if (manifests == nullptr || !manifests->is_array()) continue;
    for (const json& item : *manifests) {
      // The count runs across all documents. Descriptor 1025 ends this loop, the check below ends
      // the walk, and the candidates found so far are still used.
      if (++descriptors > kImageDescriptorLimit) break;
      if (const json* notes = field(item, "annotations"); notes != nullptr && notes->is_object()) {
        for (const char* key : {"io.containerd.image.name", "org.opencontainers.image.ref.name"})
          if (auto name = string_field(*notes, key)) offer_name(image.names, *name);
      }
      auto member = digest_member(item);
      if (!member) continue;
      if (is_nested_index(item)) {
        // index.json has depth 0, so the deepest index read has depth 4. The insert stands last so
        // that only members really read are recorded; it also stops indexes that repeat or refer
        // back to each other. An index beyond the limits is skipped without an error.
        if (depth < kImageIndexDepth && documents < kImageIndexDocuments && nested_read.insert(*member).second) {
          json nested = TRY(read_image_json(source, *member));
          ++documents;
          stack.emplace_back(std::move(nested), depth + 1);
        }
        continue;
      }
      const json* platform = field(item, "platform");
      candidates.push_back(Candidate{platform != nullptr ? platform_text(*platform) : std::nullopt, *member});
    }
    if (descriptors > kImageDescriptorLimit) break;
  }
  if (candidates.empty()) return image_broken(Message("container_image.names_no_image", {{"name", "index.json"}}));
  const std::string preferred = "linux/amd64";
  // The slash lets "linux/amd64/v2" match but not a longer architecture name that merely begins
  // the same. Failing this, the first candidate with a known platform is taken, then simply the
  // first.
  auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
    return c.platform && (*c.platform == preferred || c.platform->starts_with(preferred + "/"));
  });
  if (chosen == candidates.end())
    chosen = std::find_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.platform.has_value(); });
  if (chosen == candidates.end()) chosen = candidates.begin();

  const json manifest = TRY(read_image_json(source, chosen->member));
  if (const json* layers = field(manifest, "layers"); layers != nullptr && layers->is_array()) {
    for (const json& item : *layers) {
      auto member = digest_member(item);
      // One unusable or absent layer fails the whole image, as the layers build on each other in
      // order.
      if (!member) return image_broken(Message("container_image.layer_digest"));
      auto size = image_member_size(source, *member);
      if (!size) return image_member_missing(*member);
      image.layers.push_back(ImageLayer{*member, *size});
    }
  }
  // Stays null JSON when the manifest names no usable configuration; a named one that can't be
  // read is an error.
  json config;
  if (const json* c = field(manifest, "config"); c != nullptr && c->is_object())
    if (auto member = digest_member(*c)) config = TRY(read_image_json(source, *member));
  image.config = std::make_shared<const json>(std::move(config));
  // One platform listed under several tags is one platform.
  for (const Candidate& c : candidates)
    if (c.platform && std::find(image.platforms.begin(), image.platforms.end(), *c.platform) == image.platforms.end())
      image.platforms.push_back(*c.platform);
  // An image listed as linux/amd64 under three tags gives one platform here, and then none: the
  // list is kept only when there is a choice.
  if (image.platforms.size() < 2) image.platforms.clear();
  image.format = "OCI";
  image.source = std::move(source);
  return std::optional<ContainerImage>(std::move(image));
}

// Names are gathered from the first 64 entries, while layers and configuration come from the first
// entry alone.
Result<std::optional<ContainerImage>> read_docker(ImageSource source) {
  ContainerImage image;
  const json manifest = TRY(read_image_json(source, "manifest.json"));
  if (!manifest.is_array()) return image_broken(Message::as_is("manifest.json"));
  if (manifest.empty()) return image_broken(Message("container_image.names_no_image", {{"name", "manifest.json"}}));
  std::size_t entries = 0;
  for (const json& entry : manifest) {
    if (++entries > 64) break;
    if (const json* tags = field(entry, "RepoTags"))
      for (std::string& tag : json_string_list(*tags)) image.names.push_back(std::move(tag));
  }
  const json& first = manifest.front();
  if (const json* layers = field(first, "Layers")) {
    for (const std::string& member : json_string_list(*layers)) {
      auto size = image_member_size(source, member);
      if (!size) return image_member_missing(member);
      image.layers.push_back(ImageLayer{member, *size});
    }
  }
  json config;
  if (auto member = string_field(first, "Config")) config = TRY(read_image_json(source, *member));
  image.config = std::make_shared<const json>(std::move(config));
  image.format = "docker-archive";
  image.source = std::move(source);
  return std::optional<ContainerImage>(std::move(image));
}


}  // namespace

std::optional<std::string> platform_text(const json& platform) {
  auto os = string_field(platform, "os");
  auto arch = string_field(platform, "architecture");
  // "unknown" is treated like a missing value, so such an entry is not offered as a platform. A
  // full one reads "linux/arm64/v8".
  if (!os || !arch || *os == "unknown" || *arch == "unknown") return std::nullopt;
  std::string text = *os + "/" + *arch;
  if (auto variant = string_field(platform, "variant")) text += "/" + *variant;
  return text;
}

// The digest comes from the image and becomes a path, so the algorithm must be one of two fixed
// words and the rest hex digits of the exact length. No slash or dot from the digest can reach the
// result.
std::optional<std::string> blob_path_of_digest(const std::string& digest) {
  const std::size_t colon = digest.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string algorithm = digest.substr(0, colon);
  const std::string_view hex = std::string_view(digest).substr(colon + 1);
  const std::size_t want = algorithm == "sha256" ? 64 : algorithm == "sha512" ? 128 : 0;
  if (want == 0 || hex.size() != want || !all_hex_digits(hex)) return std::nullopt;
  return "blobs/" + algorithm + "/" + std::string(hex);
}

std::vector<std::string> json_string_list(const json& value) {
  std::vector<std::string> out;
  // Null also ends here, so an untagged image with "RepoTags": null simply has no names.
  if (!value.is_array()) return out;
  for (const json& item : value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

Result<std::optional<ContainerImage>> open_container_image(const fs::path& path) {
  std::optional<ContainerImage> image;
  if (is_oci_layout(path)) {
    ImageSource folder;
    folder.kind = ImageSource::Kind::Folder;
    // The path is the layout's index.json, and blob paths are relative to the folder that holds
    // it.
    folder.path = path.parent_path();
    image = TRY(read_oci(std::move(folder)));
  } else {
    auto indexed = TRY(index_image_archive(path));
    if (!indexed) return std::optional<ContainerImage>{};
    image = indexed->has_manifest ? TRY(read_docker(std::move(indexed->source))) : TRY(read_oci(std::move(indexed->source)));
  }
  // 256 layers pass and 257 are refused.
  if (image->layers.size() > kImageLayerLimit)
    return image_broken(Message("container_image.too_many_layers", {{"n", std::to_string(kImageLayerLimit)}}));
  return image;
}

}  // namespace quendral
