#pragma once
// One line of what the properties view lists of a file's content: a label
// and its value.

#include "core/base/message.h"

namespace quendral {

struct FactRow {
  Message label;
  Message value;
  bool operator==(const FactRow&) const = default;
};

}  // namespace quendral
