/*
 * Supplies a name index view that reports building and a length of zero, and lends out an index it
 * owns, valid as long as the view lives.
 */
#include "core/helper/name_index_view.h"

namespace quendral::helper {
namespace {

class NotReadyIndex final : public NameIndexView {
 public:
  NameIndexState state() const override { return NameIndexState::building; }
  std::uint64_t len() const override { return 0; }
  const SharedNameIndex& names() const override { return empty_; }

 private:
  SharedNameIndex empty_;
};

}  // namespace

std::shared_ptr<NameIndexView> name_index_not_ready() { return std::make_shared<NotReadyIndex>(); }

}  // namespace quendral::helper
