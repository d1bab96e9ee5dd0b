#include "core/models/quant_matmul.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/models/quant_blocks.h"

namespace quendral {
namespace {

// A row of random blocks with finite half-float fields: each block's bytes
// are random, then every two-byte field that would read as infinity or NaN
// is tamed. Q8_K keeps a small float scale.
std::vector<unsigned char> random_row(GgmlType type, std::size_t n, std::mt19937& random) {
  const QuantBlock block = quant_block(type);
  std::vector<unsigned char> row(n / block.elements * block.bytes);
  for (auto& b : row) b = static_cast<unsigned char>(random());
  std::vector<float> values(n);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    dequantize_row(type, row.data(), values.data(), n);
    bool finite = true;
    for (std::size_t i = 0; i < n && finite; ++i) finite = std::isfinite(values[i]) && std::fabs(values[i]) < 1e6f;
    if (finite) return row;
    for (auto& b : row) b = static_cast<unsigned char>(random() & 0x3B);  // exponent bits kept small
  }
  ADD_FAILURE() << "no finite row";
  return row;
}

TEST(QuantMatmul, RowProductsOfEveryTypeAgreeWithTheirFloats) {
  const GgmlType types[] = {GgmlType::F32,  GgmlType::F16,  GgmlType::BF16, GgmlType::Q4_0, GgmlType::Q4_1,
                            GgmlType::Q5_0, GgmlType::Q5_1, GgmlType::Q8_0, GgmlType::Q8_1, GgmlType::Q2_K,
                            GgmlType::Q3_K, GgmlType::Q4_K, GgmlType::Q5_K, GgmlType::Q6_K, GgmlType::Q8_K};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1, 1);
  const std::size_t n = 768;
  std::vector<float> x(n), values(n);
  for (float& v : x) v = uniform(random);
  const bool had_simd = quant_simd_enabled();
  for (GgmlType type : types) {
    const auto row = random_row(type, n, random);
    dequantize_row(type, row.data(), values.data(), n);
    double want = 0, scale = 0;
    for (std::size_t i = 0; i < n; ++i) {
      want += static_cast<double>(values[i]) * x[i];
      scale += std::fabs(static_cast<double>(values[i]) * x[i]);
    }
    for (bool simd : {true, false}) {
      set_quant_simd_enabled(simd);
      EXPECT_NEAR(dot_row(type, row.data(), x.data(), n), want, 1e-5 * scale + 1e-30)
          << static_cast<int>(type) << (simd ? " simd" : " plain");
    }
    set_quant_simd_enabled(had_simd);
  }
}

TEST(QuantMatmul, MatrixProductPutsEveryRowAndTokenInPlace) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-1, 1);
  for (GgmlType type : {GgmlType::Q4_K, GgmlType::Q6_K, GgmlType::F32}) {
    QuantMatrix w;
    w.type = type;
    w.rows = 301;  // shared out over several threads, unevenly
    w.cols = 512;
    for (std::size_t r = 0; r < w.rows; ++r) {
      auto row = random_row(type, w.cols, random);
      w.bytes.insert(w.bytes.end(), row.begin(), row.end());
    }
    const std::size_t tokens = 3;
    std::vector<float> x(tokens * w.cols), y(tokens * w.rows, NAN);
    for (float& v : x) v = uniform(random);
    multiply(w, x.data(), tokens, y.data());
    for (std::size_t t = 0; t < tokens; ++t)
      for (std::size_t r = 0; r < w.rows; r += 37)
        EXPECT_EQ(y[t * w.rows + r], dot_row(type, w.row(r), x.data() + t * w.cols, w.cols)) << t << " " << r;
  }
}

// Products asked from several threads at once (the chat model's answer and
// the speed probe): one has the kept threads, the others threads of their
// own, and each gets every row of its own product, many times over.
TEST(QuantMatmul, ProductsAskedAtOnceEachGetTheirOwnRows) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-1, 1);
  QuantMatrix w;
  w.type = GgmlType::Q4_K;
  w.rows = 2000;  // several slices of one token
  w.cols = 512;
  for (std::size_t r = 0; r < w.rows; ++r) {
    auto row = random_row(w.type, w.cols, random);
    w.bytes.insert(w.bytes.end(), row.begin(), row.end());
  }
  constexpr int kAskers = 4;
  std::vector<std::vector<float>> xs(kAskers, std::vector<float>(w.cols)), wanted(kAskers);
  for (int a = 0; a < kAskers; ++a) {
    for (float& v : xs[a]) v = uniform(random);
    for (std::size_t r = 0; r < w.rows; ++r) wanted[a].push_back(dot_row(w.type, w.row(r), xs[a].data(), w.cols));
  }
  std::vector<int> wrong(kAskers, 0);
  std::vector<std::thread> askers;
  for (int a = 0; a < kAskers; ++a)
    askers.emplace_back([&, a] {
      std::vector<float> y(w.rows);
      for (int turn = 0; turn < 200; ++turn) {
        std::fill(y.begin(), y.end(), NAN);
        multiply(w, xs[a].data(), 1, y.data());
        if (y != wanted[a]) ++wrong[a];
      }
    });
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kAskers, 0));
}

}  // namespace
}  // namespace quendral
