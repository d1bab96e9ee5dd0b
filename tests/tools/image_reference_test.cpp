/*
 * Checks that an image reference is shown without its digest, which is everything from the first @
 * on.
 */
#include "core/tools/image_reference.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(ImageReference, TheDigestIsCutAtTheFirstAt) {
  struct Case {
    std::string_view reference;
    std::string_view shown;
  };
  // A reference without @ stays as it is, and a@b@c gives a, where a cut at the last @ would give
  // a@b.
  const Case cases[] = {
      {"docker.io/apache/tika:2.9.2.1-full@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       "docker.io/apache/tika:2.9.2.1-full"},
      {"ghcr.io/some/tool:1.0", "ghcr.io/some/tool:1.0"},
      {"@sha256:abc", ""},
      {"", ""},
      {"a@b@c", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_ref_without_digest(c.reference), c.shown) << c.reference;
}

}  // namespace
}  // namespace quendral
