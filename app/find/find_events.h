#pragma once
// What the find dialog and its worker send each other: a request for every
// change of the query, the kind or the scope, and one result for the newest
// request of a burst.

#include <cstdint>

#include "core/helper/request.h"
#include "core/helper/search_results.h"

namespace quendral {

struct FindWorkerRequest {
  // The query as typed (prefix included), the scope, the dialog's kind and
  // the most hits wanted in a group.
  helper::Request::Find find;
  std::uint64_t generation = 0;  // copied into the result unread
};

struct FindResultBatch {
  std::uint64_t generation = 0;
  helper::Found found;
};

}  // namespace quendral
