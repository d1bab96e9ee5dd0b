/*
 * Writes small safetensors files and shard indexes into scratch folders and checks the facts or
 * the error read back from them. Single files go through read_file_bytes, mostly with a header
 * from one_tensor, and yield either facts or a short error word. Indexes come from write_sharded
 * and yield optional facts, with no error text when reading fails. Some tests overwrite a file in
 * the same folder between reads, so the order of their steps matters.
 */
#include "core/models/safetensors_facts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/models/safetensors_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Every call overwrites the same file, and the size handed over is the true one, so a wrong length
// can only come from the bytes themselves.
ModelRead<ModelFacts> read_file_bytes(const testing::ScratchDir& dir, const std::string& bytes) {
  const auto path = dir / "model.safetensors";
  testing::write_file(path, bytes);
  return read_safetensors_facts(path.string(), bytes.size());
}

// Shape and offsets are pasted in as raw JSON, which lets a case pass a negative, fractional or
// surplus number.
std::string one_tensor(const std::string& dtype, const std::string& shape, const std::string& offsets) {
  return R"({"t":{"dtype":")" + dtype + R"(","shape":)" + shape + R"(,"data_offsets":)" + offsets + "}}";
}

TEST(SafetensorsFacts, TheHeaderLengthIsTestedBeforeItsSize) {
  testing::ScratchDir dir;
  // The file has 8 + 2 + 90 = 100 bytes. Setting the lowest length byte to 200 claims more than
  // the 92 bytes that follow the length.
  std::string lying = testing::safetensors_bytes("{}", 90);
  lying[0] = static_cast<char>(200);
  EXPECT_EQ(read_file_bytes(dir, lying).error, "header length");
  // Four bytes cannot even hold the 8-byte length.
  EXPECT_EQ(read_file_bytes(dir, "1234").error, "short");
  // An array is valid JSON, but a header must be an object; both faults share one error.
  EXPECT_EQ(read_file_bytes(dir, testing::safetensors_bytes("[1,2]", 0)).error, "not JSON");
  EXPECT_EQ(read_file_bytes(dir, testing::safetensors_bytes(std::string(200, '[') + std::string(200, ']'), 0)).error,
            "not JSON");

  // A sparse 1 GB file whose header length is 17,000,000: too big, not read.
  const auto big = dir / "big.safetensors";
  // The bytes are little-endian: 0x01036640 = 17,000,000. The explicit count of 8 keeps the zero
  // bytes, at which a plain C string would end.
  testing::write_file(big, testing::safetensors_bytes("", 0).replace(0, 8, std::string("\x40\x66\x03\x01\0\0\0\0", 8)));
  // Growing the file makes the claimed length fit inside it, so the cap on header size is what
  // refuses it.
  ASSERT_EQ(::truncate(big.c_str(), 1'000'000'000), 0);
  EXPECT_EQ(read_safetensors_facts(big.string(), 1'000'000'000).error, "header too big");
}

// Each tensor entry is checked against its dtype's size and the data
// section; the first fault ends the parse.
TEST(SafetensorsFacts, TensorEntriesAreCheckedAgainstTheirSizes) {
  testing::ScratchDir dir;
  struct Case {
    std::string header;
    const char* error;  // empty: accepted
  };
  // The data section is 4 bytes long in each case. F32 with an empty shape is one element of 4
  // bytes and fits, while F16 needs 2 and fails. 4294967296 squared is 2^64, which would wrap to 0
  // in 64 bits, so the product must be checked for overflow. The range [4,8] has the right length
  // but ends past the data, and [4,0] runs backwards.
  const Case cases[] = {
      {one_tensor("F32", "[]", "[0,4]"), ""},
      {one_tensor("F16", "[]", "[0,4]"), "size"},
      {one_tensor("F4", "[3]", "[0,4]"), ""},
      {one_tensor("F32", "[1,1,1,1,1,1,1,1,1]", "[0,4]"), "dimensions"},
      {one_tensor("F32", "[-1]", "[0,4]"), "shape"},
      {one_tensor("F32", "[1.5]", "[0,4]"), "shape"},
      {one_tensor("F32", "[4294967296,4294967296]", "[0,4]"), "shape"},
      {one_tensor("F32", "[1]", "[0,4,8]"), "offsets"},
      {one_tensor("F32", "[1]", "[4,8]"), "offsets"},
      {one_tensor("F32", "[1]", "[4,0]"), "offsets"},
      {R"({"t":{}})", "dtype"},
      {R"({"t":{"dtype":7,"shape":[],"data_offsets":[0,4]}})", "dtype"},
      {R"({"t":{"dtype":"F32","data_offsets":[0,4]}})", "shape"},
  };
  for (const Case& c : cases) {
    ModelRead<ModelFacts> read = read_file_bytes(dir, testing::safetensors_bytes(c.header, 4));
    EXPECT_EQ(read.error, c.error) << c.header;
  }
}

TEST(SafetensorsFacts, AFileGivesItsTensorsInKeyOrderAndItsName) {
  testing::ScratchDir dir;
  const std::string header =
      R"({"__metadata__":{"name":"tiny"},"b.weight":{"dtype":"BF16","shape":[2,3],"data_offsets":[8,20]},)"
      R"("a.bias":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
  // The 20 data bytes are 8 for a.bias (2 × 4) and 12 for b.weight (2 × 3 × 2). The header lists
  // b.weight first, so the expected order shows that the file's order is not kept.
  ModelRead<ModelFacts> read = read_file_bytes(dir, testing::safetensors_bytes(header, 20));
  ASSERT_TRUE(read) << read.error;
  ASSERT_EQ(read.value->tensors.size(), 2u);
  EXPECT_EQ(read.value->tensors[0].name, "a.bias");
  EXPECT_EQ(read.value->tensors[1].elements, 6u);
  EXPECT_EQ(read.value->tensors[1].bytes, 12u);
  EXPECT_EQ(read.value->name, "tiny");
  EXPECT_EQ(read.value->total_bytes, 20u);
}

// An index and its shards: `shards` files named model-N-of-M, of which
// `present` are written beside the index, each with one F32 tensor.
fs::path write_sharded(const testing::ScratchDir& dir, int shards, int present, const std::string& extra = "") {
  nlohmann::json map = nlohmann::json::object();
  for (int i = 0; i < shards; ++i) {
    const std::string name = "model-" + std::to_string(i) + ".safetensors";
    // The map names every shard, written or not, so the index can promise more files than the
    // folder holds.
    map["layer." + std::to_string(i) + ".weight"] = name;
    if (i < present)
      testing::write_file(dir / name, testing::safetensors_bytes(one_tensor("F32", "[2]", "[0,8]"), 8));
  }
  const auto index = dir / "model.safetensors.index.json";
  // The extra text goes in just after the map's opening brace, so it must end with a comma; at
  // least one shard has to follow it.
  testing::write_file(index, R"({"metadata":{"total_size":1234},"weight_map":)" + map.dump().insert(1, extra) + "}");
  return index;
}

TEST(SafetensorsFacts, AnIndexCountsItsShardsAndReadsThemWhenAllAreHere) {
  testing::ScratchDir dir;
  std::optional<ModelFacts> all = read_sharded_index_facts(write_sharded(dir, 3, 3));
  ASSERT_TRUE(all);
  // The pair holds the shards found, then the shards named.
  EXPECT_EQ(all->shards, (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
  EXPECT_EQ(all->tensors.size(), 3u);
  // The total is the index's own total_size; the shards' data would add up to only 3 × 8 = 24.
  EXPECT_EQ(all->total_bytes, 1234u);
  EXPECT_EQ(all->format, Message("local_models.sharded"));

  testing::ScratchDir partial;
  std::optional<ModelFacts> two = read_sharded_index_facts(write_sharded(partial, 3, 2));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->shards, (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
  EXPECT_TRUE(two->tensors.empty());

  testing::ScratchDir many;
  // All 257 shards are here and counted, yet their tensors are left out: beyond some number of
  // shards the headers are not read.
  std::optional<ModelFacts> too_many = read_sharded_index_facts(write_sharded(many, 257, 257));
  ASSERT_TRUE(too_many);
  EXPECT_EQ(too_many->shards, (std::pair<std::uint64_t, std::uint64_t>{257, 257}));
  EXPECT_TRUE(too_many->tensors.empty());
}

// Names that lead out of the folder, empty ones and non-texts name no shard;
// a shard that does not read leaves no facts at all.
TEST(SafetensorsFacts, OnlyPlainShardNamesCountAndABrokenShardGivesNoFacts) {
  testing::ScratchDir dir;
  std::optional<ModelFacts> facts = read_sharded_index_facts(
      write_sharded(dir, 1, 1, R"("a":"../x.safetensors","b":"sub/y","c":"..","d":"","e":7,"f":"c:\\z",)"));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->shards, (std::pair<std::uint64_t, std::uint64_t>{1, 1}));

  // The index is unchanged and still finds its shard, so the broken header alone takes the facts
  // away.
  testing::write_file(dir / "model-0.safetensors", testing::safetensors_bytes("{broken", 0));
  EXPECT_FALSE(read_sharded_index_facts(dir / "model.safetensors.index.json"));
  // A weight_map must be an object; an array gives no facts, not a count of zero shards.
  testing::write_file(dir / "bad.safetensors.index.json", R"({"weight_map":[]})");
  EXPECT_FALSE(read_sharded_index_facts(dir / "bad.safetensors.index.json"));
}

}  // namespace
}  // namespace quendral
