#include "core/archive/loaded_archive.h"

#include <gtest/gtest.h>

#include <string>

#include "core/fs/copy_engine.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

// A library that is missing, or one that lacks libarchive's functions, is
// an error naming what went wrong, not a crash.
TEST(LoadedArchive, ALibraryThatCannotServeIsAnError) {
  struct Case {
    const char* what;
    const char* file;
    const char* detail;  // a part of the loader's own text
  };
  const Case cases[] = {
      {"no such library", "libquendral-no-such-library.so.0", "libquendral-no-such-library.so.0"},
      {"a library without libarchive's functions", "libc.so.6", "archive_error_string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = load_archive_library(c.file);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(io_kind_of(loaded.error()), IoKind::Other);
    const std::string text = render(loaded.error());
    EXPECT_EQ(text.rfind("The archive library (libarchive) could not be loaded: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quendral
