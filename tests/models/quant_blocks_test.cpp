/*
 * Checks dequantize_row and the half-float conversions. Random blocks of each listed type are
 * written as .bin files, the numpy script turns them into .out files, and these are compared bit
 * by bit with the results here. The conversions and one Q4_0 block are also checked against values
 * worked out by hand, which need no Python.
 */
#include "core/models/quant_blocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/models/numpy_reference.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// The name serves as file stem, as argument to the script and in failure messages.
struct TypeCase {
  const char* name;
  GgmlType type;
  std::vector<std::size_t> half_fields;  // offsets of half-float scales in a block
};

// The comparison pairs its inputs and names with this table by index, so all three must keep the
// same order.
const std::vector<TypeCase>& every_type() {
  static const std::vector<TypeCase> kTypes = {
      {"F32", GgmlType::F32, {}},          {"F16", GgmlType::F16, {0}},         {"BF16", GgmlType::BF16, {}},
      {"Q4_0", GgmlType::Q4_0, {0}},       {"Q4_1", GgmlType::Q4_1, {0, 2}},    {"Q5_0", GgmlType::Q5_0, {0}},
      {"Q5_1", GgmlType::Q5_1, {0, 2}},    {"Q8_0", GgmlType::Q8_0, {0}},       {"Q8_1", GgmlType::Q8_1, {0, 2}},
      {"Q2_K", GgmlType::Q2_K, {80, 82}},  {"Q3_K", GgmlType::Q3_K, {108}},     {"Q4_K", GgmlType::Q4_K, {0, 2}},
      {"Q5_K", GgmlType::Q5_K, {0, 2}},    {"Q6_K", GgmlType::Q6_K, {208}},     {"Q8_K", GgmlType::Q8_K, {}},
  };
  return kTypes;
}

// Random blocks whose half-float fields are finite (subnormals included).
std::string random_blocks(const TypeCase& c, std::size_t blocks, std::mt19937& random) {
  const QuantBlock block = quant_block(c.type);
  std::string bytes(blocks * block.bytes, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  for (std::size_t i = 0; i < blocks; ++i) {
    char* at = bytes.data() + i * block.bytes;
    for (std::size_t field : c.half_fields) {
      std::uint16_t h = static_cast<std::uint16_t>(random());
      // An exponent of all ones means infinity or NaN. Clearing its top bit makes the value finite
      // and leaves the sign and fraction: 0x7E01 becomes 0x3E01.
      if ((h & 0x7C00) == 0x7C00) h &= 0xBFFF;
      std::memcpy(at + field, &h, 2);
    }
    // Q8_K starts with a 32-bit float scale, for which random bytes could give NaN or infinity. It
    // gets a whole number from -1000 to 999 times 2^-16 instead, about ±0.015 at most.
    if (c.type == GgmlType::Q8_K) {
      const float d = std::ldexp(static_cast<float>(random() % 2000) - 1000.0f, -16);
      std::memcpy(at, &d, 4);
    }
  }
  return bytes;
}

TEST(QuantBlocks, DequantisationOfEveryTypeMatchesNumpyBitForBit) {
  testing::ScratchDir dir;
  // A fixed seed repeats the same blocks on every run. The generator is shared, so a change to one
  // type's draws also changes the blocks of the types after it.
  std::mt19937 random(20261215);
  std::vector<std::string> inputs;
  std::vector<std::string> names;
  for (const TypeCase& c : every_type()) {
    const std::size_t blocks = quant_block(c.type).elements == 1 ? 512 : 16;
    inputs.push_back(random_blocks(c, blocks, random));
    names.push_back(c.name);
    testing::write_file(dir.path() / (std::string(c.name) + ".bin"), inputs.back());
  }
  // All .bin files must be written before this call, and the .out files read below exist only
  // after it.
  ASSERT_TRUE(testing::run_numpy_reference("dequant", dir.path(), names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TypeCase& c = every_type()[i];
    const QuantBlock block = quant_block(c.type);
    // Whole blocks times elements per block: for Q4_0, 16 blocks of 18 bytes are 288 bytes, and
    // 288 / 18 × 32 = 512 elements.
    const std::size_t count = inputs[i].size() / block.bytes * block.elements;
    std::vector<float> ours(count);
    dequantize_row(c.type, reinterpret_cast<const unsigned char*>(inputs[i].data()), ours.data(), count);
    const std::string theirs = testing::read_file(dir.path() / (names[i] + ".out"));
    ASSERT_EQ(theirs.size(), count * 4) << c.name;
    std::size_t differ = 0, first = 0;
    for (std::size_t k = 0; k < count; ++k) {
      std::uint32_t want;
      std::memcpy(&want, theirs.data() + 4 * k, 4);
      // Bit patterns tell -0 from 0 and let a NaN equal itself, which comparing floats would not.
      // All differences are counted but only the first position is kept, giving one message per
      // type.
      if (std::bit_cast<std::uint32_t>(ours[k]) != want && differ++ == 0) first = k;
    }
    EXPECT_EQ(differ, 0u) << c.name << ": first at element " << first;
  }
}

TEST(QuantBlocks, HalfFloatsConvertBothWays) {
  struct Case {
    std::uint16_t half;
    float value;
  } exact[] = {
      {0x0000, 0.0f}, {0x8000, -0.0f}, {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x7BFF, 65504.0f},
      {0x0001, std::ldexp(1.0f, -24)}, {0x03FF, std::ldexp(1023.0f, -24)}, {0x0400, std::ldexp(1.0f, -14)},
      {0x7C00, INFINITY},
  };
  // 0x03FF is the largest subnormal and 0x0400 the smallest normal half, so both sides of that
  // border are covered.
  for (const Case& c : exact) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f16_to_f32(c.half)), std::bit_cast<std::uint32_t>(c.value)) << c.half;
    EXPECT_EQ(f32_to_f16(c.value), c.half) << c.value;
  }
  // Ties go to the even half; past the largest half is infinity.
  EXPECT_EQ(f32_to_f16(1.0f + std::ldexp(1.0f, -11)), 0x3C00);
  // This lies halfway between 0x3C01 and 0x3C02 and goes up to the even one, whereas the tie above
  // goes down to 0x3C00.
  EXPECT_EQ(f32_to_f16(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02);
  EXPECT_EQ(f32_to_f16(65520.0f), 0x7C00);
  EXPECT_EQ(f32_to_f16(std::ldexp(1.0f, -25)), 0x0000);
  // 1.5 times the smallest subnormal, a tie between 1 and 2 that goes to 2; half of it, above,
  // goes to 0.
  EXPECT_EQ(f32_to_f16(std::ldexp(3.0f, -25)), 0x0002);
  EXPECT_TRUE(std::isnan(f16_to_f32(f32_to_f16(NAN))));
}

TEST(QuantBlocks, Q4BlockWorkedByHand) {
  // Scale 0.5; the low nibble of byte j is element j, the high one j + 16,
  // each less 8.
  unsigned char block[18] = {0x00, 0x38, 0x9F};
  float out[32];
  dequantize_row(GgmlType::Q4_0, block, out, 32);
  EXPECT_EQ(out[0], 3.5f);
  EXPECT_EQ(out[16], 0.5f);
  EXPECT_EQ(out[1], -4.0f);
}

}  // namespace
}  // namespace quendral
