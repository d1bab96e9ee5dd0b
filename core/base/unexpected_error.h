#pragma once
// The error of work that an exception ended: what a job reports for the
// items it never reached, in place of a result it could not give.

#include <exception>

#include "core/base/error.h"

namespace quendral {

// "The operation stopped on an unexpected error: {detail}", the detail being
// the exception's own text (its what()); the plain "… on an unexpected
// error" for one that says nothing or for no exception at all.
Error unexpected_error(std::exception_ptr exception);

}  // namespace quendral
