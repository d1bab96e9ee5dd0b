// OpenBLAS's sgemm on the shapes of the chat speed estimate, as the peer of
// bench/chat.sh: 8 rows of 2,048 floats times a 6,144 × 2,048 matrix of
// floats, timed as the estimate times its product (one warm-up, then turns
// for at least 200 ms, the fastest turn kept). Prints nanoseconds per
// multiply-add.
//
//   quendral_sgemm_driver

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

int main() {
  constexpr int kRows = 6144, kCols = 2048, kTokens = 8;
  std::vector<float> w(std::size_t(kRows) * kCols), x(std::size_t(kTokens) * kCols), y(std::size_t(kTokens) * kRows);
  std::mt19937 random(1);
  std::normal_distribution<float> normal;
  for (float& v : x) v = normal(random);
  for (float& v : w) v = normal(random) * 0.02f;
  auto product = [&] {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kTokens, kRows, kCols, 1.0f, x.data(), kCols, w.data(), kCols,
                0.0f, y.data(), kRows);
  };
  product();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  double best = INFINITY;
  while (Clock::now() - start < std::chrono::milliseconds(200)) {
    const Clock::time_point turn = Clock::now();
    int products = 0;
    Clock::time_point now;
    do {
      product();
      ++products;
      now = Clock::now();
    } while (now == turn);
    best = std::min(best, std::chrono::duration<double, std::nano>(now - turn).count() / products);
  }
  std::printf("%.6f\n", best / (double(kRows) * kCols * kTokens));
  return 0;
}
