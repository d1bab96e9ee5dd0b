/*
 * These tests check how files in the stores of Ollama and Hugging Face get readable labels. The
 * stores are built in scratch folders from manifests, blobs and links, then read back through the
 * label functions. The same labels are afterwards followed into the places that use them: search,
 * Properties and the view of where space goes. Two further tests cover decisions taken from a
 * path, one for PyTorch weights and one for big files and mount points.
 */
#include "core/models/model_stores.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/models/store_labels.h"
#include "core/space/space_queries.h"
#include "core/space/space_scan.h"
#include "tests/models/gguf_bytes.h"
#include "tests/models/ollama_store.h"
#include "tests/support/file_io.h"
#include "tests/support/properties_by_key.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::add_ollama_model;
using testing::licence;
using testing::weights;

constexpr const char* kRegistry = "registry.ollama.ai";

TEST(ModelStores, OllamaBlobsAreLabelledWithTheirModelsAndRoles) {
  testing::ScratchDir dir;
  const fs::path root = dir / "ollama";
  add_ollama_model(root, kRegistry, "library", "llama3", "8b", {weights("sha256:aa"), licence("sha256:11")});
  add_ollama_model(root, kRegistry, "library", "llama3", "latest", {weights("sha256:aa"), licence("sha256:11")});
  for (const char* other : {"mistral", "gemma", "qwen"})
    add_ollama_model(root, kRegistry, "library", other, "7b", {licence("sha256:11")});
  // The same blob now has two uses. It is weights for the llama3 models and an adapter for this
  // one, so its label has two parts with a semicolon between them.
  add_ollama_model(root, kRegistry, "library", "tuned", "1", {{"application/vnd.ollama.image.adapter", "sha256:aa"}});
  add_ollama_model(root, kRegistry, "someone", "mine", "v1", {weights("sha256:bb")});
  add_ollama_model(root, "hub.example.org", "team", "theirs", "v2",
                   {weights("sha256:cc"), {"odd", "sha256:dd"}, {"", "sha256:ee"}, weights("md5:ff")});

  const StoreLabels labels = ollama_store_labels(root / "blobs");
  // Weights are the model itself and carry no role after the name. Registry and library are left
  // out for the default ones, while another owner or host stays in front.
  EXPECT_EQ(labels.at("sha256-aa"), "llama3:8b, llama3:latest; tuned:1 · adapter");
  // Five models share this licence. The first three in alphabetical order are named and the other
  // two are counted as +2.
  EXPECT_EQ(labels.at("sha256-11"), "gemma:7b, llama3:8b, llama3:latest +2 · licence");
  EXPECT_EQ(labels.at("sha256-bb"), "someone/mine:v1");
  EXPECT_EQ(labels.at("sha256-cc"), "hub.example.org/team/theirs:v2");
  EXPECT_EQ(labels.at("sha256-dd"), "hub.example.org/team/theirs:v2 · odd");
  // A layer with an empty type has no role to show, unlike the unknown type odd, which is shown as
  // it stands.
  EXPECT_EQ(labels.at("sha256-ee"), "hub.example.org/team/theirs:v2");
  EXPECT_TRUE(labels.at("sha256-c0").ends_with(" · configuration"));
  // A digest of another kind names no blob, and the rest of its manifest is still used.
  EXPECT_FALSE(labels.contains("md5-ff"));
}

TEST(ModelStores, DigestsNameBlobsOnlyInTheirOwnForm) {
  struct Case {
    const char* entry;
    std::optional<std::string> blob;
  };
  // The result becomes a file name inside the blobs folder, so after sha256: only hex digits pass.
  // A path such as ../x would lead out of that folder. A digest that is a number or absent gives
  // nothing rather than an exception.
  for (const Case& c : {Case{R"({"digest":"sha256:0a1b"})", "sha256-0a1b"}, Case{R"({"digest":"sha512:0a"})", std::nullopt},
                        Case{R"({"digest":"sha256:../x"})", std::nullopt}, Case{R"({"digest":"sha256:a\\b"})", std::nullopt},
                        Case{R"({"digest":7})", std::nullopt}, Case{R"({})", std::nullopt}})
    EXPECT_EQ(ollama_blob_name(nlohmann::json::parse(c.entry)), c.blob) << c.entry;
}

// A manifest too long to read, or a link among the manifests, names nothing.
TEST(ModelStores, OversizedManifestsAndLinksAreSkipped) {
  testing::ScratchDir dir;
  const fs::path root = dir / "ollama";
  add_ollama_model(root, kRegistry, "library", "big", "1", {weights("sha256:aa")});
  const fs::path manifest = root / "manifests" / kRegistry / "library/big/1";
  // Trailing spaces leave the JSON valid, so the length of over 1 MB is the only reason to skip
  // this manifest.
  testing::write_file(manifest, testing::read_file(manifest) + std::string(1 << 20, ' '));
  add_ollama_model(dir / "elsewhere", kRegistry, "library", "linked", "1", {weights("sha256:bb")});
  // The manifest behind the link is a proper one in another folder. It would give a label if links
  // were followed.
  fs::create_directory_symlink(dir / "elsewhere/manifests" / kRegistry / "library/linked",
                               root / "manifests" / kRegistry / "library/linked");
  EXPECT_TRUE(ollama_store_labels(root / "blobs").empty());
}

TEST(ModelStores, HuggingFaceRepositoriesAreLabelledByTheirIds) {
  testing::ScratchDir dir;
  const fs::path repo = dir / "hub/datasets--org--name";
  fs::create_directories(repo / "blobs");
  fs::create_directories(repo / "snapshots/rev1/data");
  testing::write_file(repo / "blobs/abc123", "");
  // The link target is relative to the folder of the link: three steps up from snapshots/rev1/data
  // is the repository. The label uses the path below the revision, data/train.csv, not just the
  // file name.
  fs::create_symlink("../../../blobs/abc123", repo / "snapshots/rev1/data/train.csv");
  fs::create_directories(dir / "hub/models--meta--llama--3");
  fs::create_directories(dir / "hub/.locks");

  EXPECT_EQ(hf_repo_store_labels(repo / "blobs").at("abc123"), "org/name · data/train.csv");
  const StoreLabels hub = hf_hub_store_labels(dir / "hub");
  // The first part of the folder name gives the kind and is dropped; each further double hyphen
  // becomes a slash.
  EXPECT_EQ(hub.at("models--meta--llama--3"), "meta/llama/3");
  EXPECT_EQ(hub.at("datasets--org--name"), "org/name");
  EXPECT_FALSE(hub.contains(".locks"));
  EXPECT_EQ(describe_model_cache_path(dir / "hub")->at("datasets--org--name"), "org/name");
  // The folder above the hub is no store, which is told by a null pointer and not by an empty set
  // of labels.
  EXPECT_EQ(describe_model_cache_path(dir.path()), nullptr);
}

// The stores of the environment searched by the words of a model's name;
// HOME points at the scratch folder so that the machine's own stores stay
// out of it, and OLLAMA_MODELS at the store in it, which is then reached
// through two candidates.
TEST(ModelStores, FindFindsBlobsByTheirModelName) {
  testing::ScratchDir dir;
  const fs::path root = dir / ".ollama/models";
  testing::ScopedEnv env;
  env.only_home(dir.path().string()).set("OLLAMA_MODELS", root.string()).unset("HF_HUB_CACHE").unset("HF_HOME");
  add_ollama_model(root, kRegistry, "library", "llama3", "8b", {weights("sha256:aa"), licence("sha256:11")});
  add_ollama_model(root, kRegistry, "library", "mistral", "7b", {weights("sha256:bb"), licence("sha256:11")});

  const std::vector<SearchHit> hits = search_model_stores("Llama 8B", std::nullopt, 10);
  // Both words must occur, in either case, which leaves out the blobs belonging to mistral alone.
  // Three hits also mean that a store reached by two routes is not counted twice.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].path, (root / "blobs/sha256-aa").string()) << "the whole model before its parts";
  // The two control characters enclose the matched text, here the whole label.
  EXPECT_EQ(hits[0].snippet, "\x01llama3:8b\x02");
  EXPECT_EQ(hits[1].path, (root / "blobs/sha256-c0").string()) << "configuration before licence";
  EXPECT_EQ(hits[2].path, (root / "blobs/sha256-11").string());
  EXPECT_FALSE(hits[0].is_dir);

  // A query of spaces has no words and finds nothing, instead of matching every label. A limit of
  // 0 is likewise taken literally.
  EXPECT_TRUE(search_model_stores("   ", std::nullopt, 10).empty());
  EXPECT_TRUE(search_model_stores("llama", std::nullopt, 0).empty());
  EXPECT_EQ(search_model_stores("llama", std::nullopt, 1).size(), 1u);
  // The second argument restricts the search to a folder, and the store lies outside this one.
  EXPECT_TRUE(search_model_stores("llama", dir / "elsewhere", 10).empty());
  EXPECT_EQ(search_model_stores("mistral", root, 10).size(), 3u) << "weights, licence and configuration";
  // An empty variable counts as unset, so the store is still found through the home folder.
  env.set("OLLAMA_MODELS", "");
  EXPECT_EQ(search_model_stores("mistral", std::nullopt, 10).size(), 3u);
}

// Labels asked for again within seconds are the ones built the first time.
TEST(ModelStores, LabelsAreBuiltOnceForAskersWithinSeconds) {
  testing::ScratchDir dir;
  const fs::path root = dir / "ollama";
  add_ollama_model(root, kRegistry, "library", "llama3", "8b", {weights("sha256:aa")});
  const auto first = describe_model_cache_path(root / "blobs");
  ASSERT_TRUE(first);
  add_ollama_model(root, kRegistry, "library", "phi", "3", {weights("sha256:bb")});
  const auto second = describe_model_cache_path(root / "blobs");
  // Equal addresses prove that the labels were reused. As first is still held, its memory cannot
  // have been freed and given to a new set.
  EXPECT_EQ(first.get(), second.get());
  // The price of reuse is that a model added in the meantime is not seen yet.
  EXPECT_FALSE(second->contains("sha256-bb"));
}

// The Properties of a blob begin with the model it belongs to.
TEST(ModelStores, AltEnterOnABlobNamesItsModelFirst) {
  testing::ScratchDir dir;
  const fs::path root = dir / "ollama";
  add_ollama_model(root, kRegistry, "library", "llama3", "8b", {weights("sha256:aa")});
  // The blob is given real GGUF content so that Properties has a Format row to compare the
  // position of the Model row with.
  testing::write_file(root / "blobs/sha256-aa", testing::GgufBytes().text("general.name", "Llama 3").bytes());
  const std::string text = testing::properties_by_key(root / "blobs", "sha256-aa");
  EXPECT_TRUE(testing::line_starting(text, "Model").ends_with(" llama3:8b")) << text;
  EXPECT_LT(text.find("Model "), text.find("Format ")) << text;
}

TEST(ModelStores, PytorchWeightsAreKnownByNameOrPlace) {
  struct Case {
    const char* path;
    bool weights;
  };
  // Outside a snapshots folder the name must begin with pytorch_model in small letters. Inside
  // one, the .bin extension is enough, in either case. The safetensors file shows that the name
  // without that extension does not count.
  for (const Case& c : {Case{"/m/pytorch_model-00001-of-00002.bin", true}, Case{"/m/PYTORCH_MODEL.bin", false},
                        Case{"/r/snapshots/rev/PYTORCH_MODEL.bin", true}, Case{"/r/snapshots/rev/weights.BIN", true},
                        Case{"/m/pytorch_model.safetensors", false}}) {
    const fs::path path(c.path);
    EXPECT_EQ(is_pytorch_weights_file(path, path.filename().string()), c.weights) << c.path;
  }
}

TEST(ModelStores, BigFilesAndMountPointsOutsideSystemFolders) {
  // Size does not help in an excluded folder: 5 GB below /tmp is left out, while 2 GB in a home
  // folder counts. The root counts as a mount point even with size 0.
  EXPECT_FALSE(is_big_or_mount_point("/tmp/huge.bin", true, 5ull << 30));
  EXPECT_TRUE(is_big_or_mount_point("/home/u/huge.bin", true, 2ull << 30));
  EXPECT_TRUE(is_big_or_mount_point("/", false, 0));
  EXPECT_FALSE(is_big_or_mount_point("/usr/bin", false, 0));
  // /proc is its own file system, but lies in a folder left out.
  EXPECT_FALSE(is_big_or_mount_point("/proc", false, 0));
}

// Where space goes in a store, its blobs are named by their models.
TEST(ModelStores, TheSpaceViewNamesBlobsByTheirModels) {
  testing::ScratchDir dir;
  const fs::path root = dir / "ollama";
  add_ollama_model(root, kRegistry, "library", "llama3", "8b", {weights("sha256:aa"), licence("sha256:11")});
  // The blob gets 4096 bytes so that it takes up measurable space in the tree.
  testing::write_file(root / "blobs/sha256-aa", std::string(4096, 'w'));
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(root.string(), progress);
  ASSERT_TRUE(tree);
  std::map<std::string, std::string> labels;
  // Counting starts at 1 because node 0 is the measured folder itself. Labels are collected by
  // file name, which works as long as the names checked below occur once in the tree.
  for (SpaceIndex i = 1; i < tree->nodes.size(); ++i) labels[tree->nodes[i].name] = node_label(*tree, i);
  EXPECT_EQ(labels["sha256-aa"], "llama3:8b");
  EXPECT_EQ(labels["sha256-11"], "llama3:8b · licence");
  // A name the store has no label for is kept as it is.
  EXPECT_EQ(labels["manifests"], "manifests");
}

}  // namespace
}  // namespace quendral
