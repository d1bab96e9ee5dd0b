#include "core/base/unexpected_error.h"

#include <string>

namespace quendral {

Error unexpected_error(std::exception_ptr exception) {
  std::string detail;
  if (exception) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& e) {
      // what() of a standard exception never throws; the copy may, and
      // then the plain text serves.
      try {
        detail = e.what();
      } catch (...) {
        detail.clear();
      }
    } catch (...) {
    }
  }
  if (detail.empty()) return Error::message("error.job_unexpected_plain");
  return Error::message("error.job_unexpected", {{"detail", std::move(detail)}});
}

}  // namespace quendral
