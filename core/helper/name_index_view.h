#pragma once
// How the helper reaches the running name index: its state, its size and
// the index that name search and find read. Until the helper keeps a name
// index of its own (index.bin, its build and its watcher), it holds one that
// is not ready: building, no names, every search empty.

#include <cstdint>
#include <memory>

#include "core/helper/index_status.h"
#include "core/index/name_index.h"

namespace quendral::helper {

class NameIndexView {
 public:
  virtual ~NameIndexView() = default;
  virtual NameIndexState state() const = 0;
  virtual std::uint64_t len() const = 0;
  virtual const SharedNameIndex& names() const = 0;
};

// The stand-in: building, empty.
std::shared_ptr<NameIndexView> name_index_not_ready();

}  // namespace quendral::helper
