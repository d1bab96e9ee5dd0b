/*
 * Answers from the C library's own record of usable instruction sets, through the macro of
 * <sys/platform/x86.h>.
 */
#include "core/base/processor_features.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

namespace quendral {

bool processor_has(ProcessorFeature feature) {
#ifdef CPU_FEATURE_ACTIVE
  switch (feature) {
    case ProcessorFeature::Sse41: return CPU_FEATURE_ACTIVE(SSE4_1);
    case ProcessorFeature::Popcnt: return CPU_FEATURE_ACTIVE(POPCNT);
    case ProcessorFeature::Avx2: return CPU_FEATURE_ACTIVE(AVX2);
    case ProcessorFeature::Fma: return CPU_FEATURE_ACTIVE(FMA);
    case ProcessorFeature::F16c: return CPU_FEATURE_ACTIVE(F16C);
    case ProcessorFeature::Avx512f: return CPU_FEATURE_ACTIVE(AVX512F);
  }
#else
  (void)feature;
#endif
  // Without that macro every feature reads as absent, so a caller needs a code path that uses none
  // of them.
  return false;
}

}  // namespace quendral
