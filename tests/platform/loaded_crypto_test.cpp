#include "core/platform/loaded_crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "core/i18n/render.h"

namespace quendral {
namespace {

TEST(LoadedCrypto, LoadsLibcryptoOnce) {
  auto first = crypto_library();
  ASSERT_TRUE(first.ok()) << first.error().debug_text();
  auto again = crypto_library();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*first, *again);
  EXPECT_NE((*first)->EVP_sha256(), nullptr);
}

// A library that is missing, or one without libcrypto's functions, is an
// error naming what went wrong, not a crash.
TEST(LoadedCrypto, ALibraryThatCannotServeIsAnError) {
  const std::pair<const char*, const char*> cases[] = {
      {"libquendral-no-such-library.so.0", "libquendral-no-such-library.so.0"},
      {"libc.so.6", "EVP_MD_CTX_new"},
  };
  for (const auto& [file, detail] : cases) {
    auto loaded = load_crypto_library(file);
    ASSERT_FALSE(loaded.ok()) << file;
    const std::string text = render(loaded.error());
    EXPECT_EQ(text.rfind("The cryptography library (libcrypto) could not be loaded: ", 0), 0u) << text;
    EXPECT_NE(text.find(detail), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quendral
