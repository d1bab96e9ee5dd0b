#include "app/commands/ebook_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/commands/tool_job.h"
#include "app/commands/view_or_edit.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "app/viewer/viewer_screen.h"
#include "tests/commands/tool_commands_fixture.h"
#include "core/config/key_map.h"
#include "core/extract/ebook_reading.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

std::string small_epub() {
  return testing::zip_bytes({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
      {"content.opf",
       "<?xml version=\"1.0\"?><package><metadata><dc:title>Moby Dick</dc:title></metadata><manifest>"
       "<item id=\"c1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
       "<spine><itemref idref=\"c1\"/></spine></package>"},
      {"ch1.xhtml", "<html><body><p>Call me Ishmael.</p></body></html>"},
  });
}

class EbookCommandsTest : public ToolCommandsTest {
 protected:
  void SetUp() override {
    ToolCommandsTest::SetUp();
    std::ofstream(root / "book.epub", std::ios::binary) << small_epub();
    app.looks().config.preview.ebooks = true;
    app.looks().config.preview.container = "off";
    app.jobs().set_launcher(nullptr);
    app.looks().key_map = build_key_map(default_key_table()).value();  // F3 views, as the program binds it
  }
  // An installed calibre that notes each call and runs `body` ("$2": the
  // file it is to write).
  void calibre(const std::string& body) {
    const fs::path script = root / "bin" / "ebook-convert";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (root / "calls").string() << "'\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::string copies_the_epub() const { return "cp '" + (root / "book.epub").string() + "' \"$2\""; }
  std::size_t calls() const {
    std::ifstream in(root / "calls");
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  }
  bool idle() {
    return pump_until([&] { return !app.jobs().writing_running() && app.panels().relistings.empty(); });
  }
  // F3 on `name`, its question answered: the viewer's text, or what was
  // said; `question` holds what was asked, empty when nothing was.
  std::string f3(const std::string& name) {
    question.clear();
    app.screens().modal.reset();
    list_left(name);
    handle_key_event(app, KeyChord{ChordKey::f(3)});
    auto viewed_or_said = [&] { return modal_as<modal::ViewerScreen>() || modal_as<modal::Message>(); };
    if (!pump_until([&] { return modal_as<modal::Confirmation>() || viewed_or_said(); })) return "(nothing)";
    if (const auto* ask = modal_as<modal::Confirmation>()) {
      question = ask->text;
      enter();
      if (!pump_until(viewed_or_said)) return "(no view)";
    }
    if (const auto* said = modal_as<modal::Message>()) return "said: " + said->text;
    const Viewer& viewer = modal_as<modal::ViewerScreen>()->viewer;
    label = viewer.label.value_or("");
    std::ifstream in(viewer.path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void convert(const std::vector<std::string>& marked, char format) {
    app.screens().modal.reset();
    list_left(marked.front(), marked);
    run_action(app, Action::ConvertEbook);
    ASSERT_NE(modal_as<modal::Menu>(), nullptr) << app.input().status_line.value_or("");
    press(format);
    ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); }));
    ASSERT_NE(modal_as<modal::Confirmation>(), nullptr) << modal_as<modal::Message>()->text;
    question = modal_as<modal::Confirmation>()->text;
    enter();
  }

  std::string question;
  std::string label;
};

TEST_F(EbookCommandsTest, F3ShowsTheBooksTextAndASecondLookUsesTheCache) {
  calibre(copies_the_epub());
  touch(left() / "Moby.mobi", "a mobipocket book");
  const std::string text = f3("Moby.mobi");
  EXPECT_NE(text.find("Call me Ishmael."), std::string::npos) << text;
  EXPECT_EQ(question, "Showing the book needs calibre to read it first. It runs the installed calibre. Books locked "
                      "with DRM are left alone.");
  EXPECT_EQ(label, "MOBI e-book");
  EXPECT_EQ(calls(), 1u);
  // The cache is the owner's alone.
  const std::optional<fs::path> folder = ebook_cache_folder(left() / "Moby.mobi");
  ASSERT_TRUE(folder);
  EXPECT_EQ(testing::mode_of(*folder), 0700u);
  EXPECT_EQ(testing::mode_of(folder->parent_path()), 0700u);
  EXPECT_FALSE(fs::exists(*folder / ".making"));

  // The same book again: no second run, and nothing asked about one.
  EXPECT_NE(f3("Moby.mobi").find("Call me Ishmael."), std::string::npos);
  EXPECT_EQ(question, "");
  EXPECT_EQ(label, "MOBI e-book");
  EXPECT_EQ(calls(), 1u);

  // A run cut short leaves ".making": the next look asks and converts again.
  std::ofstream(*folder / ".making") << "";
  EXPECT_NE(f3("Moby.mobi").find("Call me Ishmael."), std::string::npos);
  EXPECT_NE(question, "");
  EXPECT_EQ(calls(), 2u);

  // A touched book is another book: a new folder.
  fs::last_write_time(left() / "Moby.mobi", fs::last_write_time(left() / "Moby.mobi") + std::chrono::seconds(5));
  EXPECT_NE(ebook_cache_folder(left() / "Moby.mobi"), folder);
  EXPECT_NE(f3("Moby.mobi").find("Call me Ishmael."), std::string::npos);
  EXPECT_NE(question, "");
  EXPECT_EQ(calls(), 3u);
}

// F3 on an EPUB book shows its text with the viewer's keys on their two
// rows, broken between keys with the " ·" between them ending the first
// row: at 160 columns the two rows give back every key, the key to the book
// itself whole on the second; at 80 the keys that close and show the book
// itself stay whole after the "…".
TEST_F(EbookCommandsTest, F3OnABookShowsTheViewersKeysOnTwoRowsWithNothingLost) {
  calibre(copies_the_epub());
  app.looks().key_map = build_key_map(default_key_table()).value();
  std::ofstream(left() / "Moby.epub", std::ios::binary) << small_epub();
  press_on_file("Moby.epub", KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::ViewerScreen>(); }));
  if (modal_as<modal::Confirmation>()) enter();
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::ViewerScreen>() != nullptr; }));
  const std::string hint = modal_as<modal::ViewerScreen>()->viewer.keys_hint;
  ASSERT_TRUE(hint.ends_with(" \u00B7 Esc or F3 close \u00B7 h the file itself")) << hint;
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{160, 50}, {80, 24}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    term::Buffer buffer(term::Rect{0, 0, width, height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    std::string all;
    for (std::uint16_t y = 0; y < height; ++y) all += buffer.row_text(y) + "\n";
    // The two rows of keys, inside the border, above the status row's
    // "Line 1 · 100%" and the frame's bottom border.
    ASSERT_NE(buffer.row_text(height - 4).find("Line 1 \u00B7 100%"), std::string::npos) << all;
    std::vector<std::string> keys;
    for (const std::uint16_t y : {std::uint16_t(height - 3), std::uint16_t(height - 2)}) {
      std::string row = buffer.row_text(y);
      const std::string_view edge = "\u2551";
      ASSERT_TRUE(row.starts_with(edge) && row.ends_with(edge)) << all;
      row = row.substr(edge.size(), row.size() - 2 * edge.size());
      while (row.ends_with(' ')) row.pop_back();
      keys.push_back(row);
    }
    if (width == 160) {
      EXPECT_EQ(keys[0] + " " + keys[1], hint) << all;
      EXPECT_EQ(keys[1], "h the file itself") << all;
    } else {
      EXPECT_TRUE(keys[0].starts_with("\u2191\u2193 PgUp")) << all;
      EXPECT_TRUE(keys[0].ends_with(" \u00B7 g go to line \u00B7")) << all;
      EXPECT_TRUE(keys[1].ends_with("\u2026 \u00B7 Esc or F3 close \u00B7 h the file itself")) << all;
    }
  }
}

// With previews by calibre turned off, F3 asks nothing that it would then
// refuse: it says why at once, for a book read before as for a new one.
TEST_F(EbookCommandsTest, WithCalibresPreviewsOffF3SaysSoWithoutAsking) {
  calibre(copies_the_epub());
  touch(left() / "Moby.mobi", "a mobipocket book");
  ASSERT_NE(f3("Moby.mobi").find("Call me Ishmael."), std::string::npos);
  touch(left() / "tale.fb2", "<FictionBook/>");
  app.looks().config.preview.tools["ebooks"] = "off";
  for (const char* name : {"Moby.mobi", "tale.fb2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f3(name), "said: Previews of these files by a tool are off (Settings \u2192 Previews \u2192 Preview "
                        "tools).\n\nSettings: F12 \u2192 Previews");
    EXPECT_EQ(question, "");
  }
  EXPECT_EQ(calls(), 1u);
}

// What calibre makes of a book carries its pictures: an EPUB larger than
// the text it holds is read all the same.
TEST_F(EbookCommandsTest, F3ShowsTheTextOfABookWhoseConversionIsLarge) {
  std::string picture(5 << 20, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(root / "big.epub", std::ios::binary) << testing::zip_bytes({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
      {"content.opf",
       "<?xml version=\"1.0\"?><package><metadata/><manifest>"
       "<item id=\"c1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
       "<spine><itemref idref=\"c1\"/></spine></package>"},
      {"cover.jpg", picture},
      {"ch1.xhtml", "<html><body><p>Call me Ishmael.</p></body></html>"},
  });
  calibre("cp '" + (root / "big.epub").string() + "' \"$2\"");
  touch(left() / "Moby.mobi", "a mobipocket book");
  EXPECT_NE(f3("Moby.mobi").find("Call me Ishmael."), std::string::npos);
}

TEST_F(EbookCommandsTest, AReadingThatFailsSaysWhyAndLeavesNoCacheFolder) {
  calibre("echo 'no such luck' >&2; exit 1");
  touch(left() / "Moby.mobi", "a mobipocket book");
  EXPECT_EQ(f3("Moby.mobi"), "said: no such luck");
  EXPECT_FALSE(fs::exists(*ebook_cache_folder(left() / "Moby.mobi")));
}

TEST_F(EbookCommandsTest, WithEbooksOffF3ShowsTheFileItself) {
  calibre(copies_the_epub());
  app.looks().config.preview.ebooks = false;
  touch(left() / "Moby.mobi", "a mobipocket book");
  EXPECT_EQ(f3("Moby.mobi"), "a mobipocket book");
  EXPECT_EQ(question, "");
  // Why, and where to turn them on, on the viewer's status row, where the
  // viewer in front lets it be seen.
  const std::string why =
      "E-books are turned off: Settings \u2192 Previews \u2192 E-books with calibre (Settings: F12 \u2192 Previews)";
  EXPECT_EQ(modal_as<modal::ViewerScreen>()->viewer.notice, why);
  term::Buffer buffer(term::Rect{0, 0, 120, 30});
  term::Frame frame(buffer, buffer.area());
  draw_screen(frame, app);
  std::string rows;
  for (std::uint16_t y = 0; y < 30; ++y) rows += buffer.row_text(y) + "\n";
  EXPECT_NE(rows.find(why), std::string::npos) << rows;
  EXPECT_EQ(calls(), 0u);
}

TEST_F(EbookCommandsTest, AConvertedBookTakesAFreeNameBesideItAndTheBookStaysAsItWas) {
  calibre("printf 'converted' > \"$2\"");
  touch(left() / "Book.mobi", "the book");
  touch(left() / "Book.epub", "older");
  touch(left() / "Book 2.epub", "older still");
  convert({"Book.mobi"}, '1');
  EXPECT_EQ(question, "Writes Book 3.epub next to Book.mobi, made by calibre. Book.mobi itself is not changed. It runs "
                      "the installed calibre. Books locked with DRM are left alone.");
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.input().status_line, "Made Book 3.epub");
  std::ifstream made(left() / "Book 3.epub");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "converted");
  std::ifstream book(left() / "Book.mobi");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(book), {}), "the book");
  std::ifstream older(left() / "Book.epub");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
}

TEST_F(EbookCommandsTest, TheCopyOfABookWhoseNameIsNotUtf8IsNamedWithTheSameBytes) {
  calibre("printf 'converted' > \"$2\"");
  const std::string book = "B\xf6ok.mobi";  // Latin-1
  touch(left() / book, "the book");
  for (const char* copy : {".epub", " 2.epub"}) {
    convert({book}, '1');
    EXPECT_TRUE(question.starts_with(std::string("Writes B\xEF\xBF\xBDok") + copy + " next to B\xEF\xBF\xBDok.mobi, "))
        << question;
    ASSERT_TRUE(idle());
    EXPECT_EQ(app.input().status_line, std::string("Made B\xEF\xBF\xBDok") + copy);
  }
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"B\xf6ok 2.epub", "B\xf6ok.epub", book}));
  std::ifstream made(left() / "B\xf6ok.epub");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "converted");
}

TEST_F(EbookCommandsTest, TheMenuLeavesOutTheBooksOwnFormatAndOnlyBooksAreTaken) {
  touch(left() / "k.azw3", "kindle");
  touch(left() / "notes.txt");
  list_left("k.azw3");
  run_action(app, Action::ConvertEbook);
  const modal::Menu* menu = modal_as<modal::Menu>();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->entries.size(), 2u);
  EXPECT_EQ(menu->entries[0].label, "EPUB");
  EXPECT_EQ(menu->entries[1].label, "PDF");
  app.screens().modal.reset();
  list_left("notes.txt");
  run_action(app, Action::ConvertEbook);
  EXPECT_EQ(app.input().status_line,
            "No e-book here: Convert e-book works on MOBI, Kindle, FictionBook, LIT and Palm books");
  EXPECT_FALSE(app.screens().modal);
}

// The two formats a Kindle book can become make a list narrower than the
// menu's title: the menu is as wide as the title, on a large screen and on
// the smallest.
TEST_F(EbookCommandsTest, TheFormatMenuIsWideEnoughForItsTitle) {
  calibre("true");
  touch(left() / "book.azw3", "kindle");
  list_left("book.azw3");
  run_action(app, Action::ConvertEbook);
  ASSERT_NE(modal_as<modal::Menu>(), nullptr);
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{160, 50}, {80, 24}};
  for (const auto& [width, height] : sizes) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    std::string rows;
    for (std::uint16_t y = 0; y < height; ++y) rows += buffer.row_text(y) + "\n";
    EXPECT_NE(rows.find("\u2554 Convert e-book \u2557"), std::string::npos) << width << "x" << height << "\n" << rows;
    EXPECT_NE(rows.find(" EPUB "), std::string::npos) << rows;
  }
}

TEST_F(EbookCommandsTest, AStopDuringTheSecondOfThreeBooksLeavesItWithoutACopyAndBeginsNoOther) {
  // The second book's calibre never ends by itself.
  calibre("case \"$1\" in *b.fb2) exec sleep 60;; esac; printf 'converted' > \"$2\"");
  for (const char* name : {"a.fb2", "b.fb2", "c.fb2"}) touch(left() / name, "<FictionBook/>");
  convert({"a.fb2", "b.fb2", "c.fb2"}, '1');
  ASSERT_TRUE(pump_until([&] { return calls() == 2; }));
  run_action(app, Action::ConvertEbook);
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.input().status_line, "Stopped: the book it was working on got no copy");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"a.epub", "a.fb2", "b.fb2", "c.fb2"}));
  EXPECT_EQ(calls(), 2u);
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "ebooks"));
}

// The last step of a conversion copies calibre's book beside the original.
// A stop seen during that copy leaves no file under any name, and says so;
// a stop seen only once the copy stands beside the book reports it made,
// not that it got no copy.
TEST_F(EbookCommandsTest, AStopDuringTheFinalCopyLeavesNothingAndOneAfterItReportsTheBookMade) {
  const fs::path area = root / "cache" / "quendral" / "ebooks";
  const fs::path pid_file = root / "calibre.pid";
  // calibre's book is written and calibre ends, but a child of its own
  // keeps its error output open a while: the job waits on those last lines
  // before it copies, and the stop is pressed then.
  calibre("truncate -s 16M \"$2\"; echo $$ > '" + pid_file.string() + "'; (sleep 2) & exit 0");
  // The job's thread watched from here, the run loop not pumped: a pass
  // of its own could outlast the wait before the copy.
  auto job_thread_until = [](const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  touch(left() / "Book.mobi", "the book");
  convert({"Book.mobi"}, '1');
  ASSERT_TRUE(job_thread_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
  const pid_t converter = std::stoi(testing::read_file(pid_file));
  // Reaped: the job has seen calibre end and not yet begun the copy.
  ASSERT_TRUE(job_thread_until([&] { return ::kill(converter, 0) != 0; }));
  run_action(app, Action::ConvertEbook);
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.input().status_line, "Stopped: the book it was working on got no copy");
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"Book.mobi"});
  EXPECT_TRUE(fs::is_empty(area));

  // The copy is whole and the work folder gone before the run loop hears
  // of it; only then is the stop pressed.
  calibre("printf 'converted' > \"$2\"");
  convert({"Book.mobi"}, '1');
  // (The free name is tried first by an empty file made and removed at once.)
  const std::uintmax_t whole = std::string("converted").size();
  ASSERT_TRUE(job_thread_until([&] {
    std::error_code ec;
    return fs::file_size(left() / "Book.epub", ec) == whole && !ec && fs::is_empty(area, ec);
  }));
  run_action(app, Action::ConvertEbook);
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.input().status_line, "Made Book.epub");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"Book.epub", "Book.mobi"}));
  EXPECT_EQ(fs::file_size(left() / "Book.epub"), whole);
}

// Marked books offer every format, their own among them: the books asked
// for in the one they are in already are told so, not that they are no
// e-books.
TEST_F(EbookCommandsTest, MarkedBooksAlreadyInTheChosenFormatAreSaidToBeSo) {
  calibre("printf 'converted' > \"$2\"");
  touch(left() / "Book.azw3", "kindle");
  touch(left() / "Two.azw3", "kindle");
  list_left("Book.azw3", {"Book.azw3", "Two.azw3"});
  run_action(app, Action::ConvertEbook);
  ASSERT_NE(modal_as<modal::Menu>(), nullptr);
  EXPECT_EQ(modal_as<modal::Menu>()->entries.at(1).label, "AZW3 (Kindle)");
  press('2');
  ASSERT_TRUE(pump_until([&] {
    return app.input().status_line && !app.input().status_line->empty() && *app.input().status_line != "Loading…";
  }));
  EXPECT_EQ(app.input().status_line, "Each of the 2 books is in that format already");
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"Book.azw3", "Two.azw3"}));
}

}  // namespace
}  // namespace quendral::testing_commands
