// Every test runs with what the program builds at start: the place
// providers and every hook (install_program_hooks, the function
// program_main calls).

#include "app/program/program_hooks.h"

namespace quendral::testing {
namespace {

const bool installed = (install_program_hooks(), true);

}  // namespace
}  // namespace quendral::testing
