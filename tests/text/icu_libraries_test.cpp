#include "core/text/icu_libraries.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace quendral {
namespace {

// The functions found by their unversioned names are the very ones the
// headers declare (this test program links ICU, so both are one library).
TEST(IcuLibraries, FindsFunctionsByTheirUnversionedNames) {
  EXPECT_EQ(icu_function<decltype(&u_strToUpper)>(IcuLibrary::common, "u_strToUpper"), &u_strToUpper);
  EXPECT_EQ(icu_function<decltype(&ucol_open)>(IcuLibrary::collation, "ucol_open"), &ucol_open);
  EXPECT_EQ(icu_symbol(IcuLibrary::common, "ucol_open"), nullptr);  // not in the common library
  EXPECT_EQ(icu_symbol(IcuLibrary::common, "no_such_function"), nullptr);
}

}  // namespace
}  // namespace quendral
