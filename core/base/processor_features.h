#pragma once
// The instruction sets of the processor this runs on that the system lets
// programs use. Read from what the C library found when it started the
// program: asking costs no instruction a virtual machine's host answers, so
// nothing needs asking at start-up.

namespace quendral {

enum class ProcessorFeature { Sse41, Popcnt, Avx2, Fma, F16c, Avx512f };

bool processor_has(ProcessorFeature feature);

}  // namespace quendral
