#pragma once
// OpenBLAS's single-precision matrix product, opened the first time the
// built-in meaning model multiplies rather than with the program. Its own
// threads are held to one at a time: the callers share their work out over
// threads of their own.

#include "core/base/result.h"

namespace quendral {

// The values of OpenBLAS's CBLAS enumerations that the product takes.
inline constexpr int kCblasRowMajor = 101;
inline constexpr int kCblasNoTrans = 111;
inline constexpr int kCblasTrans = 112;

struct OpenBlasLibrary {
  // C = alpha × op(A) × op(B) + beta × C, as cblas_sgemm.
  void (*cblas_sgemm)(int order, int transpose_a, int transpose_b, int m, int n, int k, float alpha, const float* a,
                      int lda, const float* b, int ldb, float beta, float* c, int ldc) = nullptr;
  void (*openblas_set_num_threads)(int threads) = nullptr;
};

inline constexpr const char kOpenBlasLibraryFile[] = "libopenblas.so.0";

// The functions, loaded from kOpenBlasLibraryFile on the first call from
// any thread; the library then stays loaded. When it cannot be found,
// every call returns the same error ("archive.codec_missing" naming the
// file), and the caller multiplies by other means.
Result<const OpenBlasLibrary*> openblas_library();

}  // namespace quendral
