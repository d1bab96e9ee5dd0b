#pragma once
// TRY(expression): the early return of an error. The expression gives a
// Result; when it holds an error, the function around returns that error,
// otherwise TRY gives its value (nothing, for a Status):
//
//   std::string text = TRY(read_text(path));
//   TRY(write_file_atomically(path, text, true));
//
// A GNU statement expression, which g++ and clang++ both take.

#include <utility>

#include "core/base/result.h"

namespace quendral::try_detail {

template <class T>
T value_of(Result<T>&& result) {
  return std::move(result).value();
}
inline void value_of(Status&&) {}

}  // namespace quendral::try_detail

#define TRY(...)                                                          \
  ({                                                                      \
    auto quendral_try_result = (__VA_ARGS__);                             \
    if (!quendral_try_result) return std::move(quendral_try_result).error(); \
    ::quendral::try_detail::value_of(std::move(quendral_try_result));     \
  })
