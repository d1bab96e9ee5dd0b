#pragma once
// The cached facts of the item under the cursor that the action menu and
// the hints look at; filled in with the selection facts.

namespace quendral {

struct ActionContext {};

}  // namespace quendral
