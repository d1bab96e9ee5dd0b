// F3 on a file whose facts the program reads, pressed in the panel as a user
// does: the facts are read on a job and the viewer opens their text.

#include "app/commands/file_facts_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/commands/key_entry.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/models/gguf_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class FileFactsViewTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string());  // where the facts are written
    app.looks().key_map = build_key_map(default_key_table()).value();  // F3 views, as the program binds it
    run_jobs_inline();
  }

  // F3 on `name` in the left panel: the text of the facts the viewer opens,
  // or what stood on the status line when it opened none.
  std::string f3(const std::string& name) {
    press_on_file(name, KeyChord{ChordKey::f(3)});
    if (!app.screens().modal || !app.screens().modal->is<modal::ViewerScreen>())
      return "status: " + app.input().status_line.value_or("");
    return testing::read_file(app.screens().modal->as<modal::ViewerScreen>()->viewer.path);
  }

  // The value of the facts line `label`, its padding taken off.
  static std::string line_value(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos) return "no line " + label + " in:\n" + text;
    const std::size_t value = text.find_first_not_of(' ', at + 1 + label.size());
    return text.substr(value, text.find('\n', value) - value);
  }

  testing::ScopedEnv env;
};

// A PCX header of 8 bits in 3 planes with these corners.
std::string pcx_of_corners(unsigned x_min, unsigned x_max, unsigned y_max) {
  std::string b(128, '\0');
  b[0] = 0x0a;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  auto put16 = [&b](std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put16(4, x_min);
  put16(8, x_max);
  put16(10, y_max);
  b[65] = 3;
  return b;
}

// A side's size counts from its minimum to its maximum, both included,
// however large the header says it is.
TEST_F(FileFactsViewTest, APcxPictureShowsTheSizeItsHeaderGives) {
  const struct {
    unsigned x_min, x_max, y_max;
    const char* size;
  } cases[] = {
      {0, 319, 199, "320 × 200"},
      {0, 65535, 9, "65536 × 10"},
      {1, 65535, 9, "65535 × 10"},
      {0, 65535, 65535, "65536 × 65536"},
  };
  for (const auto& c : cases) {
    touch(root / "left" / "p.pcx", pcx_of_corners(c.x_min, c.x_max, c.y_max));
    const std::string text = f3("p.pcx");
    SCOPED_TRACE(text);
    EXPECT_EQ(line_value(text, "Size in pixels"), c.size);
    EXPECT_EQ(line_value(text, "Colours"), "RGB, 8 bits per channel");
  }
}

// A value is one line of the facts, whatever line breaks the file puts in
// it: a model's name that holds them stays on its own line, the next line
// the next fact.
TEST_F(FileFactsViewTest, ALineBreakInAValueStaysOnItsLine) {
  testing::write_file(root / "left" / "broken.gguf", testing::GgufBytes()
                                                         .text("general.architecture", "qwen3")
                                                         .text("general.name", "Tiny\nModel\r\nFormat: forged")
                                                         .bytes());
  const std::string text = f3("broken.gguf");
  EXPECT_EQ(line_value(text, "Name"), "Tiny\u00b7Model\u00b7Format: forged") << text;
  EXPECT_EQ(text.find("\nModel"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nFormat: forged"), std::string::npos) << text;
}

}  // namespace
}  // namespace quendral
