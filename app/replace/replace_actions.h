#pragma once

namespace quendral {

// Adds the handler of the `replace` action.
void add_replace_actions();

}  // namespace quendral
