// Every test runs with what the program builds at start: the place
// providers and every hook (install_program_hooks, the function
// program_main calls). They are installed once the test program runs, not
// while its files are still being set up: a hook of another file may not
// exist yet then, and its own start would wipe what was installed.

#include <gtest/gtest.h>

#include "app/program/program_hooks.h"

namespace quendral::testing {
namespace {

class ProgramHooksInstalled : public ::testing::Environment {
 public:
  void SetUp() override { install_program_hooks(); }
};

::testing::Environment* const installed = ::testing::AddGlobalTestEnvironment(new ProgramHooksInstalled);

}  // namespace
}  // namespace quendral::testing
