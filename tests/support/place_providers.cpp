// Every test runs with the place providers the program registers at start.

#include "app/shell/place_providers.h"

namespace quendral::testing {
namespace {

const bool registered = (register_place_providers(), true);

}  // namespace
}  // namespace quendral::testing
