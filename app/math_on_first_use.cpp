// The release program opens the C library's mathematics (libm) on the first
// call into it rather than at every start: the link sends each call of the
// functions below to its __wrap_ twin here (LINKER:--wrap, see
// app/CMakeLists.txt), which finds the function in libm once and calls it.
// Nothing the program runs before its first frame calls them, and libm's
// loading alone (its own indirect functions resolved, its pages mapped)
// costs a start about 300 KB. The results are libm's own, bit for bit.
//
// This file must not call any of these functions by name: the link would
// send such a call back here.

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void* math_library() {
  static void* const library = [] {
    void* opened = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
      std::fprintf(stderr, "quendral: cannot open libm.so.6: %s\n", ::dlerror());
      std::abort();
    }
    return opened;
  }();
  return library;
}

void* math_function(const char* name) {
  void* found = ::dlsym(math_library(), name);
  if (found == nullptr) {
    std::fprintf(stderr, "quendral: libm.so.6 has no %s\n", name);
    std::abort();
  }
  return found;
}

// One function: its address found on the first call, kept for every later one.
template <typename Signature>
Signature* function_named(std::atomic<Signature*>& slot, const char* name) {
  Signature* known = slot.load(std::memory_order_acquire);
  if (known == nullptr) {
    known = reinterpret_cast<Signature*>(math_function(name));
    slot.store(known, std::memory_order_release);
  }
  return known;
}

}  // namespace

#define QUENDRAL_MATH(result, name, parameters, arguments)                          \
  extern "C" result __wrap_##name parameters;                                       \
  extern "C" result __wrap_##name parameters {                                      \
    static std::atomic<result(*) parameters> slot{nullptr};                         \
    return function_named(slot, #name) arguments;                                   \
  }

QUENDRAL_MATH(double, asin, (double x), (x))
QUENDRAL_MATH(double, atan2, (double y, double x), (y, x))
QUENDRAL_MATH(double, cos, (double x), (x))
QUENDRAL_MATH(double, exp, (double x), (x))
QUENDRAL_MATH(double, hypot, (double x, double y), (x, y))
QUENDRAL_MATH(double, nextafter, (double x, double y), (x, y))
QUENDRAL_MATH(double, pow, (double x, double y), (x, y))
QUENDRAL_MATH(double, round, (double x), (x))
QUENDRAL_MATH(double, sin, (double x), (x))
QUENDRAL_MATH(void, sincos, (double x, double* s, double* c), (x, s, c))
QUENDRAL_MATH(double, sqrt, (double x), (x))
QUENDRAL_MATH(double, trunc, (double x), (x))
QUENDRAL_MATH(long, lround, (double x), (x))
QUENDRAL_MATH(long long, llround, (double x), (x))
QUENDRAL_MATH(float, erff, (float x), (x))
QUENDRAL_MATH(float, expf, (float x), (x))
QUENDRAL_MATH(float, fmodf, (float x, float y), (x, y))
QUENDRAL_MATH(float, logf, (float x), (x))
QUENDRAL_MATH(long, lroundf, (float x), (x))
QUENDRAL_MATH(float, roundf, (float x), (x))
QUENDRAL_MATH(float, sqrtf, (float x), (x))
QUENDRAL_MATH(float, tanhf, (float x), (x))
