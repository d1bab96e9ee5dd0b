/*
 * Checks how container images are read, from single helpers up to whole copies out. Fixtures come
 * in two ways: small tars made byte by byte, and whole images that make_image builds in a scratch
 * folder from a JSON spec. The tests follow the path of the data: a digest becomes a blob path, a
 * tar is indexed into a source, its JSON is read, the image is opened, and its layers merge into
 * one tree that is listed or extracted. Opening separates three answers that the tests keep apart:
 * an error, a result that holds no image, and a result that holds one. The registry and tree tests
 * depend on the order of their calls, because each lookup can push an older answer out.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "core/archive/archive_extraction.h"
#include "core/archive/archive_folder_listing.h"
#include "core/archive/archive_listing.h"
#include "core/archive/container_image.h"
#include "core/archive/image_registry.h"
#include "core/archive/image_tree.h"
#include "core/archive/listing_memory.h"
#include "core/archive/member_writes.h"
#include "core/archive/archive_provider.h"
#include "core/i18n/render.h"
#include "tests/archive/image_fixture.h"
#include "tests/archive/tar_stream.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::image_file;
using testing::image_link;
using testing::make_image;
using testing::ScratchDir;
using testing::small_image;

// Has the length of a SHA-256 digest in hex, so it passes as well-formed. No test hashes content
// to get it: it serves both as the name of a made-up blob and as a digest that leads nowhere.
const std::string kDigestHex(64, 'a');

// Creates the parent folders first, since the stream would not. An existing file is replaced, and
// the temporary stream closes at the end of its statement, so the bytes can be read back as soon
// as this returns.
void write_image_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Lists without a limit and marks folders with a trailing slash, so that "bin/" and a file "bin"
// differ. A failed listing gives an empty list but also fails the test, so a caller that expects
// an empty list cannot pass by error.
std::vector<std::string> image_listing_paths(const fs::path& image) {
  auto members = list_archive_members(image, std::nullopt, kNoListingLimit);
  EXPECT_TRUE(members) << (members ? "" : members.error().debug_text());
  std::vector<std::string> out;
  if (members)
    for (const ArchiveEntry& e : *members) out.push_back(e.path + (e.is_folder ? "/" : ""));
  return out;
}

// Gives one string to compare, either "opened" or the rendered error. "opened" only says that
// there was no error: a result that holds no image gives it too.
std::string image_open_text(const fs::path& image) {
  auto opened = open_container_image(image);
  return opened ? std::string("opened") : render(opened.error());
}

// The digit count belongs to the algorithm: 64 for sha256, 128 for sha512, so 64 digits after
// "sha512:" name nothing. 63 or 65 digits, a "g" among them or a missing prefix are refused as
// well. Upper-case digits pass and keep their case in the path.
TEST(ImageDigests, OnlySha256AndSha512NameABlob) {
  struct Case {
    std::string digest;
    std::optional<std::string> want;
  } cases[] = {
      {"sha256:" + kDigestHex, "blobs/sha256/" + kDigestHex},
      {"sha256:" + std::string(32, 'A') + std::string(32, '0'), "blobs/sha256/" + std::string(32, 'A') + std::string(32, '0')},
      {"sha256:" + kDigestHex.substr(1), std::nullopt},
      {"sha256:" + kDigestHex + "a", std::nullopt},
      {"sha256:" + kDigestHex.substr(1) + "g", std::nullopt},
      {"sha512:" + std::string(128, 'f'), "blobs/sha512/" + std::string(128, 'f')},
      {"sha512:" + kDigestHex, std::nullopt},
      {"md5:" + std::string(32, 'a'), std::nullopt},
      {kDigestHex, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(blob_path_of_digest(c.digest), c.want) << c.digest;
}

// Both fields must be strings other than "unknown", and a variant is added as a third part, as in
// linux/arm/v7. A number as the architecture, or an array in place of the object, gives no text
// rather than an exception from the JSON library.
TEST(ImagePlatforms, TextNeedsAKnownSystemAndArchitecture) {
  struct Case {
    json platform;
    std::optional<std::string> want;
  } cases[] = {
      {{{"os", "linux"}, {"architecture", "arm64"}}, "linux/arm64"},
      {{{"os", "linux"}, {"architecture", "arm"}, {"variant", "v7"}}, "linux/arm/v7"},
      {{{"os", "unknown"}, {"architecture", "unknown"}}, std::nullopt},
      {{{"os", "linux"}, {"architecture", "unknown"}}, std::nullopt},
      {{{"os", "linux"}}, std::nullopt},
      {{{"os", "linux"}, {"architecture", 64}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_text(c.platform), c.want) << c.platform.dump();
}

TEST(ImageSources, TheIndexWalksHeadersAndFollowsLinks) {
  ScratchDir dir;
  const std::string blob = "blobs/sha256/" + kDigestHex;
  // The members cover what the lookups below depend on: a leading "./", a name stored twice, a
  // symbolic link that climbs out of its folder, a hard link and a link to nothing.
  write_image_file(dir / "ok.tar", testing::tar_bytes({
                                 testing::file("./manifest.json", "[]"),
                                 testing::file("./" + blob, "layer"),
                                 testing::file("def/layer.tar", "DEF"),
                                 testing::file("twice", "one"),
                                 testing::file("twice", "two!"),
                                 testing::symlink("abc/layer.tar", "../def/layer.tar"),
                                 testing::hardlink("hard.tar", "def/layer.tar"),
                                 testing::symlink("lost.tar", "nowhere"),
                             }));
  auto indexed = index_image_archive(dir / "ok.tar");
  ASSERT_TRUE(indexed && *indexed);
  const ImageSource& source = (*indexed)->source;
  EXPECT_TRUE((*indexed)->has_manifest);
  // Stored as "./blobs/...", found without the "./". The five bytes are those of "layer".
  EXPECT_EQ(image_member_size(source, blob), 5u);
  // The target is taken from the link's own folder: abc/ plus ../def/layer.tar is def/layer.tar,
  // whose "DEF" has 3 bytes.
  EXPECT_EQ(image_member_size(source, "abc/layer.tar"), 3u);
  EXPECT_EQ(image_member_size(source, "hard.tar"), 3u);
  // The later member of the same name counts: "two!" has 4 bytes, "one" would give 3.
  EXPECT_EQ(image_member_size(source, "twice"), 4u);
  EXPECT_FALSE(image_member_size(source, "lost.tar"));
  auto member = open_image_member(source, "abc/layer.tar");
  ASSERT_TRUE(member);
  // Larger than the member, so the count read shows that reading stops at the member's end and
  // does not run on into the tar's padding.
  std::array<std::uint8_t, 16> buf{};
  auto n = read_fully(**member, buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + *n), "DEF");
  auto missing = open_image_member(source, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(render(missing.error()), "This container image cannot be read: nope is missing");

  // No image archive: no marker member, an absolute one, or compressed.
  write_image_file(dir / "plain.tar", testing::tar_bytes({testing::file("a", "b")}));
  write_image_file(dir / "absolute.tar", testing::tar_bytes({testing::file("/manifest.json", "[]")}));
  // -k keeps ok.tar beside ok.tar.gz, so the compressed copy holds the very members that were
  // accepted above. Only the compression can make the difference.
  ASSERT_EQ(std::system(("gzip -k '" + (dir / "ok.tar").string() + "'").c_str()), 0);
  write_image_file(dir / "text.txt", "hello");
  for (const char* name : {"plain.tar", "absolute.tar", "ok.tar.gz", "text.txt"}) {
    auto none = index_image_archive(dir / name);
    // Being no image is an answer and not a failure: the result is good but holds nothing.
    ASSERT_TRUE(none) << name;
    EXPECT_FALSE(*none) << name;
  }
  // A file that is not there is an error, unlike the readable files above.
  EXPECT_FALSE(index_image_archive(dir / "missing.tar"));
}

TEST(ImageSources, JsonDocumentsHaveASizeLimit) {
  ScratchDir dir;
  ImageSource folder;
  // A source with just its path set to a folder reads its members as files below that folder.
  folder.path = dir.path();
  // Two quotes and kImageJsonLimit - 2 letters make a valid JSON string of exactly the limit.
  std::string fits = "\"" + std::string(kImageJsonLimit - 2, 'j') + "\"";
  write_image_file(dir / "fits.json", fits);
  // The added space is one byte over and leaves the JSON valid, so nothing but the size can be the
  // reason for the refusal.
  write_image_file(dir / "over.json", fits + " ");
  write_image_file(dir / "bad.json", "{");
  EXPECT_TRUE(read_image_json(folder, "fits.json"));
  auto over = read_image_json(folder, "over.json");
  ASSERT_FALSE(over);
  EXPECT_EQ(render(over.error()), "This container image cannot be read: over.json is too large");
  auto bad = read_image_json(folder, "bad.json");
  ASSERT_FALSE(bad);
  // Only the start is compared, since the rest is the detail of what went wrong in the parsing.
  EXPECT_TRUE(render(bad.error()).starts_with("This container image cannot be read: bad.json: ")) << render(bad.error());
}

TEST(ContainerImages, EveryFormListsTheMergedRootFileSystem) {
  ScratchDir dir;
  ASSERT_TRUE(make_image(small_image("docker", dir / "image.tar"), dir.path()));
  ASSERT_TRUE(make_image(small_image("oci-tar", dir / "oci.tar"), dir.path()));
  ASSERT_TRUE(make_image(small_image("oci-dir", dir / "layout"), dir.path()));
  // usr/ and usr/bin/ have no line of their own here, yet the panel's listing below shows "usr": a
  // folder known only from the paths beneath it must still appear there.
  const std::vector<std::string> want{"bin/", "bin/ls", "usr/bin/ls"};
  EXPECT_EQ(image_listing_paths(dir / "image.tar"), want);
  EXPECT_EQ(image_listing_paths(dir / "oci.tar"), want);
  // A layout folder is addressed through its index.json, which stands for the whole image here and
  // in the paths below.
  EXPECT_EQ(image_listing_paths(dir / "layout" / "index.json"), want);
  EXPECT_EQ(archive_kind_of(dir / "layout" / "index.json"), ArchiveKind::OciLayout);

  // Through the panels' road: the image's top and its bin folder.
  const auto places = archive_provider(ArchiveSettings{});
  auto top = list_archive_folder(*places, ArchivePath{dir / "image.tar", ""}, true);
  ASSERT_TRUE(top);
  std::vector<std::string> names;
  for (const auto& row : *top) names.push_back(row.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"..", "bin", "usr"}));
  auto bin = list_archive_folder(*places, ArchivePath{dir / "image.tar", "bin"}, true);
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->size(), 2u);
  // Row 0 is "..", so the folder's first real entry is row 1.
  EXPECT_EQ((*bin)[1].name.str(), "ls");

  // Read-only everywhere inside, and left out of the index.
  EXPECT_TRUE(places->is_container_image(dir / "image.tar"));
  EXPECT_TRUE(archive_is_read_only(*places, dir / "image.tar"));
  EXPECT_TRUE(archive_is_read_only(*places, dir / "layout" / "index.json"));
  EXPECT_FALSE(list_archive_for_index(dir / "image.tar", fs::file_size(dir / "image.tar")));
  // This path runs on into the image and does not exist on disk. The answer describes the image
  // around it.
  auto summary = places->examine(dir / "image.tar" / "bin");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->read_only);
  EXPECT_EQ(summary->image_name, "team/app:1.0");
  EXPECT_EQ(places->read_only_reason(dir / "layout" / "index.json" / "usr"), "disk_image.read_only");
  EXPECT_FALSE(places->refuse_write(dir / "image.tar" / "new.txt"));
}

TEST(ContainerImages, AnIndexOffersPlatformsAndTheMachinesIsChosen) {
  ScratchDir dir;
  json spec = small_image("oci-dir", dir / "multi");
  spec["platforms"] = {{{"os", "linux"}, {"architecture", "arm64"}}, {{"os", "linux"}, {"architecture", "amd64"}}};
  ASSERT_TRUE(make_image(spec, dir.path()));
  // The arm64 descriptor points to a manifest that does not exist.
  const fs::path index = dir / "multi" / "index.json";
  json doc = json::parse(std::ifstream(index));
  // Entry 0 is the arm64 one, as the platforms were given in that order. Opening can then succeed
  // only if that manifest is not needed, and the two layers must come from the amd64 entry.
  doc["manifests"][0]["digest"] = "sha256:" + kDigestHex;
  // The reading stream above and this writing one are temporaries, each closed at the end of its
  // statement. The new text is therefore complete on disk before the image is opened.
  std::ofstream(index) << doc.dump();
  auto image = open_container_image(index);
  ASSERT_TRUE(image && *image) << (image ? "" : render(image.error()));
  // The broken arm64 entry is still offered: the list comes from the index's descriptors and not
  // from manifests that could be read.
  EXPECT_EQ((*image)->platforms, (std::vector<std::string>{"linux/arm64", "linux/amd64"}));
  EXPECT_EQ((*image)->layers.size(), 2u);
  EXPECT_EQ((*image)->format, "OCI");
  EXPECT_EQ((*image)->names, (std::vector<std::string>{"team/app:1.0"}));

  // One platform under two tags is no choice of platforms.
  json twice = small_image("oci-dir", dir / "twice");
  twice["platforms"] = {{{"os", "linux"}, {"architecture", "amd64"}}, {{"os", "linux"}, {"architecture", "amd64"}}};
  twice["tags"] = {"team/app:1.0", "team/app:latest"};
  ASSERT_TRUE(make_image(twice, dir.path()));
  auto single = open_container_image(dir / "twice" / "index.json");
  ASSERT_TRUE(single && *single);
  EXPECT_TRUE((*single)->platforms.empty());
  EXPECT_EQ((*single)->names.size(), 2u);
}

TEST(ContainerImages, NamesAndNestedIndexes) {
  ScratchDir dir;
  ASSERT_TRUE(make_image(small_image("oci-dir", dir / "l"), dir.path()));
  const fs::path index = dir / "l" / "index.json";
  json top = json::parse(std::ifstream(index));
  json manifest = top["manifests"][0];
  // Without the fixture's own annotations, the names found later can come only from those that
  // named() sets. The digest stays, so each copy still leads to a real manifest.
  manifest.erase("annotations");
  auto named = [&](json annotations) {
    json d = manifest;
    d["annotations"] = std::move(annotations);
    return d;
  };
  // A chain of nested indexes: the manifest sits at `depth` levels below index.json.
  auto write_chain = [&](int depth) {
    json inner = {{"manifests", {manifest}}};
    // Builds from the inside out. With depth 2, the index holding the manifest is written as blob
    // ...2, an index pointing to it as blob ...1, and index.json then points to ...1.
    for (int level = depth; level > 0; --level) {
      // One character carries the level, so depth must stay below 10. These names are not hashes
      // of the bytes written, so the test also relies on opening not failing over that.
      const std::string hex = std::string(63, 'a') + static_cast<char>('0' + level);
      write_image_file(dir / "l" / "blobs" / "sha256" / hex, inner.dump());
      inner = {{"manifests",
                {{{"mediaType", "application/vnd.oci.image.index.v1+json"}, {"digest", "sha256:" + hex}}}}};
    }
    std::ofstream(index) << inner.dump();
  };
  // Four nested indexes below index.json are still followed. With a fifth the manifest is out of
  // reach, and the image counts as naming none.
  write_chain(4);
  EXPECT_EQ(image_open_text(index), "opened");
  write_chain(5);
  EXPECT_EQ(image_open_text(index), "This container image cannot be read: index.json names no image");

  // All three descriptors lead to the same manifest and differ only in their names. Where both
  // annotations are present the full containerd name is used, so "3.20" does not show up by
  // itself; a descriptor with only a ref name gives that.
  std::ofstream(index) << json{{"manifests",
                                {named({{"io.containerd.image.name", "team/app:3.20"},
                                        {"org.opencontainers.image.ref.name", "3.20"}}),
                                 named({{"org.opencontainers.image.ref.name", "edge"}}),
                                 named({{"io.containerd.image.name", "team/app:edge"}})}}}
                              .dump();
  auto image = open_container_image(index);
  ASSERT_TRUE(image && *image);
  EXPECT_EQ((*image)->names, (std::vector<std::string>{"team/app:3.20", "edge", "team/app:edge"}));
}

TEST(ContainerImages, BrokenImagesSayWhy) {
  ScratchDir dir;
  json many = {{"format", "oci-dir"}, {"out", (dir / "many").string()}, {"layers", json::array()}};
  // 256 layers of one file each are exactly the limit. The spec is then used again with one layer
  // more, so the count is all that changes between success and error.
  for (int i = 0; i < 256; ++i) many["layers"].push_back({{"entries", {image_file("f" + std::to_string(i))}}});
  ASSERT_TRUE(make_image(many, dir.path()));
  EXPECT_EQ(image_open_text(dir / "many" / "index.json"), "opened");
  many["out"] = (dir / "more").string();
  many["layers"].push_back({{"entries", {image_file("last")}}});
  ASSERT_TRUE(make_image(many, dir.path()));
  EXPECT_EQ(image_open_text(dir / "more" / "index.json"), "This container image cannot be read: more than 256 layers");

  json dropped = small_image("oci-dir", dir / "dropped");
  dropped["drop_blobs"] = {1};
  ASSERT_TRUE(make_image(dropped, dir.path()));
  const std::string text = image_open_text(dir / "dropped" / "index.json");
  // The blob's hex name depends on the generated content, so only the text around it is compared.
  EXPECT_TRUE(text.starts_with("This container image cannot be read: blobs/sha256/") && text.ends_with(" is missing")) << text;

  // An object where a list is expected is reported by the file's name alone, while an empty list
  // is well-formed but names no image.
  write_image_file(dir / "array.tar", testing::tar_bytes({testing::file("manifest.json", "{}")}));
  EXPECT_EQ(image_open_text(dir / "array.tar"), "This container image cannot be read: manifest.json");
  write_image_file(dir / "empty.tar", testing::tar_bytes({testing::file("manifest.json", "[]")}));
  EXPECT_EQ(image_open_text(dir / "empty.tar"), "This container image cannot be read: manifest.json names no image");
  // A docker archive that also holds an OCI layout is read as docker.
  write_image_file(dir / "both.tar", testing::tar_bytes({testing::file("manifest.json", R"([{"Layers": []}])"),
                                                   testing::file("oci-layout", "{}"), testing::file("index.json", "{}")}));
  auto both = open_container_image(dir / "both.tar");
  ASSERT_TRUE(both && *both);
  EXPECT_EQ((*both)->format, "docker-archive");
  // The manifest gives no Config, which leaves a JSON null and is no error. No layers likewise
  // mean an empty listing.
  EXPECT_TRUE((*both)->config->is_null());
  EXPECT_TRUE(image_listing_paths(dir / "both.tar").empty());
}

// Puts back the size and modification time the file had, so that only its
// content differs from what the caches saw.
void rewrite_keeping_image_stamp(const fs::path& path, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // The times can be set back but a length cannot, so the new bytes must have the old count. A
  // failed assertion here leaves only this helper, and the calling test runs on.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(before.st_size));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // Taken with nanoseconds and applied after the stream above has closed, as a later flush would
  // move the time again. The inode's change time cannot be put back, so this works only for a
  // cache that does not compare it.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ImageRegistry, AnswersAreKeptForThirtyTwoFilesWhileTheyStayTheSame) {
  ScratchDir dir;
  ASSERT_TRUE(make_image(small_image("docker", dir / "a.tar"), dir.path()));
  // Only the length of these bytes is used. If the file cannot be read the string is empty, and
  // the size check in rewrite_keeping_image_stamp then fails.
  const std::string image_bytes = std::ifstream(dir / "a.tar", std::ios::binary) ? [&] {
    std::ifstream in(dir / "a.tar", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }() : std::string();
  auto first = opened_container_image(dir / "a.tar");
  ASSERT_TRUE(first && *first);
  // Unchanged in size and time: answered from the registry, also under another spelling.
  rewrite_keeping_image_stamp(dir / "a.tar", std::string(image_bytes.size(), 'x'));
  auto again = opened_container_image(dir.path().string() + "//./a.tar");
  ASSERT_TRUE(again);
  // The file now holds nothing but "x", so reading it again would find no image. The same pointer
  // proves that the kept answer was used.
  EXPECT_EQ(again->get(), first->get());
  // Thirty-two other files later, the first answer is gone and the file is read again.
  for (int i = 0; i < 32; ++i) {
    write_image_file(dir / ("t" + std::to_string(i) + ".txt"), "text");
    auto none = opened_container_image(dir / ("t" + std::to_string(i) + ".txt"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
  }
  auto reread = opened_container_image(dir / "a.tar");
  ASSERT_TRUE(reread);
  EXPECT_FALSE(*reread);
  // The holder of the dropped image still reads its members.
  auto layer = open_image_member((*first)->source, (*first)->layers[0].member);
  EXPECT_TRUE(layer);
  EXPECT_FALSE(opened_container_image(dir / "missing.tar"));
}

TEST(ImageTrees, TheLastTwoTreesAreKept) {
  ScratchDir dir;
  for (const char* name : {"a.tar", "b.tar", "c.tar"})
    ASSERT_TRUE(make_image(small_image("docker", dir / name), dir.path()));
  auto a = merged_image_tree(dir / "a.tar");
  ASSERT_TRUE(a);
  auto a_again = merged_image_tree(dir / "a.tar");
  ASSERT_TRUE(a_again);
  EXPECT_EQ(a->get(), a_again->get());
  ASSERT_TRUE(merged_image_tree(dir / "b.tar"));
  ASSERT_TRUE(merged_image_tree(dir / "c.tar"));
  auto a_rebuilt = merged_image_tree(dir / "a.tar");
  ASSERT_TRUE(a_rebuilt);
  // The first tree is still held by a, so a new one cannot land on the same address. Different
  // pointers therefore do mean that the tree was built again, after b.tar and c.tar took the two
  // places.
  EXPECT_NE(a->get(), a_rebuilt->get());
  write_image_file(dir / "text.txt", "text");
  auto none = merged_image_tree(dir / "text.txt");
  ASSERT_FALSE(none);
  // Unlike the registry, which answers with no image, asking for the tree of an ordinary file is
  // an error.
  EXPECT_EQ(render(none.error()), "This container image cannot be read: no manifest");
}

// Copying out of an image gives the files a container would see.

json road_entry(std::string name, std::string data, unsigned mode) {
  json e = image_file(std::move(name), std::move(data));
  e["mode"] = mode;
  return e;
}
json road_dir(std::string name) { return {{"name", std::move(name)}, {"type", "dir"}, {"mode", 0755}}; }
// The target is a path from the image's root, not one relative to the link's folder.
json road_hardlink(std::string name, std::string target) {
  return {{"name", std::move(name)}, {"type", "hardlink"}, {"link", std::move(target)}};
}

// Four layers: the base holds an old etc/motd, the tools (one set-uid) and
// an empty folder; layer 2 hard-links a second name to the tool; layer 3
// replaces etc/motd and whites out etc/gone.
json layered_image(std::string format, const fs::path& out) {
  // The hard link's target lies two layers below it, so it can be found only in the merged tree
  // and not in its own layer. The empty etc/.wh.gone hides etc/gone of the layers beneath and must
  // not come out as a file. The layers use gzip, no compression and zstd, so that one copy passes
  // through all three.
  return {{"format", std::move(format)},
          {"out", out.string()},
          {"tags", {"team/road:1"}},
          {"config", {{"os", "linux"}, {"architecture", "amd64"}}},
          {"layers",
           {{{"compress", "gzip"},
             {"entries",
              {image_file("etc/motd", "old"), image_file("etc/gone", "g"), road_entry("usr/bin/tool", "ELF", 04755),
               road_entry("usr/share/doc", "text", 0644), road_dir("var/empty/deeper")}}},
            {{"compress", "none"}, {"entries", {image_file("opt/x", "x")}}},
            {{"compress", "zstd"}, {"entries", {road_hardlink("usr/bin/tool2", "usr/bin/tool")}}},
            {{"compress", "gzip"},
             {"entries", {image_file("etc/motd", "new"), image_file("etc/.wh.gone", ""), image_link("bin", "usr/bin")}}}}}};
}

// Uses lstat, so a link reports itself and not its target. On failure the mode is 0 and the test
// is marked as failed.
mode_t road_mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

TEST(ImageCopyOut, EveryImageFormGivesTheMergedTree) {
  ScratchDir dir;
  // The modes checked below are exact, so the process's own umask must not matter: under 077, for
  // example, 0755 could come out as 0700.
  testing::ScopedUmask umask(022);
  for (const char* format : {"docker", "oci-dir"}) {
    SCOPED_TRACE(format);
    const fs::path made = dir / (std::string(format) == "oci-dir" ? "layout" : "image.tar");
    ASSERT_TRUE(make_image(layered_image(format, made), dir.path()));
    const fs::path image = std::string(format) == "oci-dir" ? made / "index.json" : made;
    const fs::path out = dir / (std::string(format) + "-out");
    // The empty member name stands for the whole image.
    Status done = extract_members_to(image, "", out, std::nullopt, kNoByteBudget, false);
    ASSERT_TRUE(done) << render(done.error());
    // The upper layer's file, not the base's; the whiteout holds.
    EXPECT_EQ(testing::read_file(out / "etc/motd"), "new");
    EXPECT_FALSE(fs::exists(out / "etc/gone"));
    // A hard link comes out as a plain copy, a symbolic link to a folder
    // inside as the link.
    EXPECT_EQ(testing::read_file(out / "usr/bin/tool2"), "ELF");
    EXPECT_TRUE(S_ISLNK(road_mode_of(out / "bin")));
    EXPECT_EQ(fs::read_symlink(out / "bin"), "usr/bin");
    // The link's relative target resolves within the copy, to out/usr/bin/tool.
    EXPECT_EQ(testing::read_file(out / "bin/tool"), "ELF");
    // Set-id bits never come along; a file without execute bits keeps the
    // bits it was made with.
    EXPECT_EQ(road_mode_of(out / "usr/bin/tool") & 07777, 0755u);
    EXPECT_EQ(road_mode_of(out / "usr/bin/tool2") & 07777, 0755u);
    EXPECT_EQ(road_mode_of(out / "usr/share/doc") & 07777, 0644u);
    EXPECT_TRUE(fs::is_directory(out / "var/empty/deeper"));
    EXPECT_EQ(testing::read_file(out / "opt/x"), "x");
  }
}

TEST(ImageCopyOut, OneFileOrOneFolderByName) {
  ScratchDir dir;
  ASSERT_TRUE(make_image(layered_image("docker", dir / "image.tar"), dir.path()));
  const fs::path image = dir / "image.tar";
  // The destination is the new name of the member itself: etc/motd becomes dir/motd, with no etc
  // folder made.
  ASSERT_TRUE(extract_members_to(image, "etc/motd", dir / "motd", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(testing::read_file(dir / "motd"), "new");
  ASSERT_TRUE(extract_members_to(image, "var", dir / "var", std::nullopt, kNoByteBudget, false));
  EXPECT_TRUE(fs::is_directory(dir / "var/empty/deeper"));
  // Paths are cut at the named folder, so usr/bin/tool becomes bin/tool. The two files come from
  // different layers.
  ASSERT_TRUE(extract_members_to(image, "usr/bin", dir / "bin", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(testing::read_file(dir / "bin/tool"), "ELF");
  EXPECT_EQ(testing::read_file(dir / "bin/tool2"), "ELF");

  // A file the image does not have (whited out included) is missing, and
  // nothing is left at the destination.
  Status gone = extract_members_to(image, "etc/gone", dir / "gone", std::nullopt, kNoByteBudget, false);
  ASSERT_FALSE(gone);
  EXPECT_NE(render(gone.error()).find("is not in"), std::string::npos) << render(gone.error());
  EXPECT_FALSE(fs::exists(dir / "gone"));
  // An existing file is never written over.
  testing::write_file(dir / "taken", "mine");
  EXPECT_FALSE(extract_members_to(image, "etc/motd", dir / "taken", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(testing::read_file(dir / "taken"), "mine");
}

TEST(ImageCopyOut, TheByteBudgetHoldsAcrossTheImage) {
  ScratchDir dir;
  ASSERT_TRUE(make_image(layered_image("docker", dir / "image.tar"), dir.path()));
  // usr holds tool and tool2 with 3 bytes each and doc with 4, so each file fits into 5 bytes but
  // no two do (3 + 3 = 6). The refusal shows that the budget is counted over all files together.
  Status capped = extract_members_to(dir / "image.tar", "usr", dir / "usr", std::nullopt, 5, false);
  ASSERT_FALSE(capped);
  EXPECT_NE(render(capped.error()).find("too large"), std::string::npos) << render(capped.error());
  // No partly filled folder stays behind.
  EXPECT_FALSE(fs::exists(dir / "usr"));
}

// A pipe named like a tar is no image and is never opened: opening it would
// wait for a writer, and opening and closing it would cut into the stream
// that the extraction then reads from the writer.
TEST(ContainerImages, APipeNamedLikeATarIsNeverOpened) {
  testing::ScratchDir dir;
  const std::filesystem::path pipe = dir / "stream.tar";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Runs in a thread of its own, because opening a pipe for reading blocks until a writer comes
  // and would hang the whole test.
  auto answer = std::async(std::launch::async, [&] { return opened_container_image(pipe); });
  const bool prompt = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!prompt) {
    // A reader waits in the open: a writer coming and going releases it.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(prompt) << "the pipe was opened";
  auto image = answer.get();
  ASSERT_TRUE(image) << image.error().debug_text();
  // The pipe gives a good result that holds no image, just like an ordinary file.
  EXPECT_FALSE(*image);
}

}  // namespace
}  // namespace quendral
