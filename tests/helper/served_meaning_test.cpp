// Whether the running helper searches by meaning as the program's [search]
// says, read from the meaning members of its status.
#include <gtest/gtest.h>

#include "core/helper/served_meaning.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using quendral::testing::ScopedEnv;
using quendral::testing::ScratchDir;

// The helper's status carries its model as one key, while the settings hold engine and model
// apart, so the two must be brought to the same form before comparing. With ollama, "bge-m3"
// becomes "ollama:bge-m3:latest"; an empty model gives that key too, and a name that already has
// its tag gets no second one. The openai key takes no tag.
TEST(ServedMeaning, OnOffAndTheModelAreComparedWithTheSettings) {
  // No built-in model's files in this cache folder.
  ScratchDir cache;
  ScopedEnv env;
  // Without this, the case of the built-in model would depend on what the user running the tests
  // has in the real cache folder.
  env.set("XDG_CACHE_HOME", cache.path().string());
  // The fields text to model go into the settings, served and served_key into the helper's status,
  // and other is the expected result.
  struct Case {
    const char* what;
    bool text, meaning;
    const char* engine;
    const char* model;
    bool served;
    const char* served_key;
    bool other;
  };
  // Meaning counts as wanted only when it can work: with text off, or with the built-in model's
  // files absent, a helper that serves no meaning agrees with the settings even though meaning is
  // on.
  const Case cases[] = {
      {"a helper of before meaning was turned on", true, true, "ollama", "bge-m3", false, "", true},
      {"a helper of before meaning was turned off", true, false, "ollama", "bge-m3", true, "ollama:bge-m3:latest", true},
      {"the same model", true, true, "ollama", "bge-m3", true, "ollama:bge-m3:latest", false},
      {"Ollama's default model", true, true, "ollama", "", true, "ollama:bge-m3:latest", false},
      {"the same model with its tag", true, true, "ollama", "bge-m3:latest", true, "ollama:bge-m3:latest", false},
      {"another model", true, true, "ollama", "nomic-embed-text", true, "ollama:bge-m3:latest", true},
      {"the same name on another kind of server", true, true, "openai", "bge-m3", true, "ollama:bge-m3:latest", true},
      {"an OpenAI server's model", true, true, "openai", "text-embedding-3-small", true,
       "openai:text-embedding-3-small", false},
      {"meaning without the words of files", false, true, "ollama", "bge-m3", false, "", false},
      {"the built-in model without its files", true, true, "builtin", "", false, "", false},
      {"both off", true, false, "builtin", "", false, "", false},
  };
  for (const Case& c : cases) {
    SearchConfig search = default_search_config();
    search.text = c.text;
    search.meaning = c.meaning;
    search.meaning_engine = c.engine;
    // The same in each case, so no expected result turns on the server's address.
    search.meaning_url = "http://127.0.0.1:1";
    search.meaning_model = c.model;
    Status status;
    status.meaning = c.served;
    status.meaning_engine = c.served_key;
    EXPECT_EQ(serves_other_meaning(search, status), c.other) << c.what;
  }
}

}  // namespace
}  // namespace quendral::helper
