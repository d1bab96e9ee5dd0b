// F3 on an attestation in the panel and the view's keys, as the user
// reaches them: the key goes through the commands, the checks run as the
// screen's jobs and the frame shows what they found.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/bom/bom_screen.h"
#include "app/commands/key_entry.h"
#include "app/program/program_hooks.h"
#include "app/provenance/provenance_screen.h"
#include "app/shell/input_line.h"
#include "app/ui/modal_draw.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/action_availability.h"
#include "core/base/base64.h"
#include "core/config/key_map.h"
#include "core/i18n/tr.h"
#include "tests/commands/commands_fixture.h"
#include "tests/settings/settings_support.h"
#include "tests/support/signing_certificate.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::buffer_text;

// SHA-256 of "hello\n".
const std::string kHello = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";

// A verification summary with two outputs: a file whose digest the caller picks, kHello to match
// the "hello" file or 64 zeros to differ from it, and a container image that has no file. The
// tests write such statements under root, open them with F3 through the fixture and look for the
// results in the text of the drawn frame.
std::string summary_statement(const std::string& digest) {
  return R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":")" + digest +
         R"("}},{"name":"ghcr.io/owner/app","digest":{"sha256":"00"}}],)"
         R"("predicateType":"https://slsa.dev/verification_summary/v1",)"
         R"("predicate":{"verifier":{"id":"https://verifier.example"},"verificationResult":"PASSED","verifiedLevels":["SLSA_BUILD_LEVEL_3"]}})";
}

// The git input stands second in the JSON, after file.txt, so a test can tell that the view moves
// it to the front. Its URI is an https one, while the checkout made below has a git@ remote; the
// two have to be recognized as the same repository.
std::string slsa_statement(const std::string& commit) {
  return R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"00"}}],)"
         R"("predicateType":"https://slsa.dev/provenance/v1","predicate":{"buildDefinition":{)"
         R"("buildType":"https://actions.github.io/buildtypes/workflow/v1","resolvedDependencies":[)"
         R"({"uri":"file.txt","digest":{"sha256":"00"}},)"
         R"({"uri":"git+https://example.org/Owner/Repo.git@refs/heads/main","digest":{"gitCommit":")" + commit + R"("}}]},)"
         R"("runDetails":{"builder":{"id":"https://github.com/actions/runner"}}}})";
}

// The predicate is a whole CycloneDX document of its own, which is what the o key takes out and
// opens.
std::string bom_statement() {
  return R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"00"}}],)"
         R"("predicateType":"https://cyclonedx.org/bom","predicate":{"bomFormat":"CycloneDX","specVersion":"1.6",)"
         R"("components":[{"type":"cryptographic-asset","name":"MD5","bom-ref":"d","cryptoProperties":{"assetType":"algorithm"}}]}})";
}

// Drives the view as a user would: a file is put under a panel's cursor, a key goes in through
// handle_key_event(), the jobs are pumped, and the open modal is drawn into a buffer whose text is
// searched.
class ProvenanceScreenTest : public testing_commands::CommandsTest {
 protected:
  ProvenanceScreenTest() : CommandsTest(program_app_services()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    // The tests press the keys as they are bound by default, so the map has to be in place before
    // the first press.
    app.looks().key_map = build_key_map(default_key_table()).value();
    run_jobs_inline();
  }
  void cursor_on(unsigned side, const fs::path& folder, const std::string& name) {
    Panel& panel = app.panels()[side];
    panel.path = folder;
    // The listing is replaced by this one entry, so cursor 0 is sure to be the named file. Its
    // neighbours, such as app.tar.gz, are not in the panel; the view has to find them on disk.
    panel.entries = {file(folder, name)};
    panel.cursor = 0;
  }
  void press(KeyChord chord) {
    handle_key_event(app, chord);
    // The key only starts the work. Without the pump the file's job is not taken in and the view
    // is not open yet, as the last test of this file shows.
    app.jobs().pump(app);
  }
  void press(char32_t c) { press(KeyChord{ChordKey::ch(c)}); }
  void press(ChordKey::Kind kind) { press(KeyChord{ChordKey::named(kind)}); }
  // Draws the open modal at the given size and returns the text. The modal is dereferenced
  // unchecked, so a test has to be sure that one is open, mostly by ASSERT_TRUE(screen()) before
  // it draws.
  std::string frame(std::uint16_t width = 120, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer_text(buffer);
  }
  modal::ProvenanceScreen* screen() {
    return app.screens().modal ? app.screens().modal->as<modal::ProvenanceScreen>() : nullptr;
  }
  // F3 acts on the active panel, which is side 0 here; side 1 is left for the build to compare
  // with.
  void view(const std::string& name) {
    cursor_on(0, root / "left", name);
    press(KeyChord{ChordKey::f(3)});
  }
};

TEST_F(ProvenanceScreenTest, F3OnAVerificationSummaryShowsItsOutputsCheckedAndTheVerdict) {
  touch(root / "left" / "app.intoto.jsonl", summary_statement(kHello) + "\n");
  // These are the bytes that kHello is the digest of, so the first output matches. The image's
  // digest 00 is never compared with anything.
  touch(root / "left" / "app.tar.gz", "hello\n");
  view("app.intoto.jsonl");
  ASSERT_TRUE(screen());
  const std::string shown = frame();
  for (const char* text : {" app.intoto.jsonl · Flow ", "Not signed", "⚠ Not verified: this is what the file claims",
                           "✓ app.tar.gz  matches the file here", "– ghcr.io/owner/app  a container image: no file to check",
                           "✓ Passed  SLSA_BUILD_LEVEL_3", "Someone else's verdict"})
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;

  press(ChordKey::Kind::Enter);  // the matching file, shown in the panel
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.panels().active_panel().path, root / "left");
}

TEST_F(ProvenanceScreenTest, ABundleSaysWhoSignedItAndWhereItWasLogged) {
  // The two extensions give different issuers, one as raw bytes and one as an encoded UTF8String.
  // The frame has to show the second, so the .8 extension wins over .1 when a certificate holds
  // both.
  auto der = testing::make_signing_certificate(
      root, {"1.3.6.1.4.1.57264.1.1=DER:" + testing::hex_text("https://raw.example"),
             "1.3.6.1.4.1.57264.1.8=ASN1:UTF8String:https://token.actions.githubusercontent.com"});
  if (!der) GTEST_SKIP() << "openssl cannot make the certificate";
  touch(root / "left" / "app.sigstore.json", testing::sigstore_bundle(*der, summary_statement(kHello)));
  view("app.sigstore.json");
  ASSERT_TRUE(screen());
  // The signer line alone is 128 columns long and would not fit on one row of the default 120.
  const std::string shown = frame(160);
  EXPECT_NE(shown.find("Signed by https://github.com/owner/repo/.github/workflows/rel.yml@refs/tags/v1 · via "
                       "https://token.actions.githubusercontent.com"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("logged in Rekor as #42, "), std::string::npos) << shown;
}

TEST_F(ProvenanceScreenTest, AFileThatDiffersOrIsTooLargeSaysSo) {
  // 64 zeros have the form of a SHA-256, so the result is a real difference found by hashing and
  // not a digest that cannot be used.
  touch(root / "left" / "app.intoto.jsonl", summary_statement(std::string(64, '0')) + "\n");
  touch(root / "left" / "app.tar.gz", "hello\n");
  view("app.intoto.jsonl");
  EXPECT_NE(frame().find("✗ app.tar.gz  differs from the file here"), std::string::npos) << frame();
  // The details show the digest computed from the file's bytes, not the one the statement claims.
  EXPECT_NE(frame().find("On disk: sha256:" + kHello), std::string::npos) << frame();
}

TEST_F(ProvenanceScreenTest, WithTheViewTurnedOffOrNotBuiltF3ShowsTheFileItself) {
  touch(root / "left" / "app.intoto.jsonl", summary_statement(kHello) + "\n");
  // Round 0 keeps the setting on and takes the feature out of the available actions; round 1 does
  // the reverse. Either one alone has to send F3 to the plain viewer.
  for (int turned_off = 0; turned_off < 2; ++turned_off) {
    // Closes what the round before opened: a viewer left over from round 0 would let round 1 pass
    // whatever F3 did.
    app.screens().modal.reset();
    app.looks().config.provenance_viewer = turned_off == 0;
    app.looks().actions.set(Feature::ProvenanceViewer, turned_off == 1);
    view("app.intoto.jsonl");
    EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>()) << turned_off;
  }
}

TEST_F(ProvenanceScreenTest, AFileWithoutAttestationSaysWhyAndIsViewedAsItIs) {
  // Valid JSON whose one element is an empty object. The name makes F3 try it as an attestation,
  // and only reading it shows that it is none.
  touch(root / "left" / "x.intoto.jsonl", "[{}]");
  view("x.intoto.jsonl");
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>());
  const Viewer& viewer = app.screens().modal->as<modal::ViewerScreen>()->viewer;
  EXPECT_EQ(viewer.path, root / "left" / "x.intoto.jsonl");
  EXPECT_EQ(viewer.notice, "This file holds no in-toto attestation.");
}

TEST_F(ProvenanceScreenTest, AnInputInTheCheckoutShowsHowFarBehindHeadItIs) {
  // The folder of the attestation is itself the checkout, as that is where the view looks for one.
  const fs::path repo = root / "left";
  const std::string git = "git -C '" + repo.string() + "' ";
  const std::string quiet = " >/dev/null 2>&1";
  // Two empty commits put HEAD~1 exactly one behind. Name and email are set in the repository
  // because git will not commit without an identity and the machine may have none. The origin has
  // to name the same repository as the statement's input, or the folder would not count as its
  // checkout.
  ASSERT_EQ(std::system((git + "init -q -b main" + quiet + " && " + git + "config user.email t@e.org && " + git +
                         "config user.name T && " + git + "remote add origin git@example.org:Owner/Repo.git && " + git +
                         "commit -q --allow-empty -m one && " + git + "commit -q --allow-empty -m two" + quiet)
                            .c_str()),
            0);
  std::string first;
  if (std::FILE* p = ::popen((git + "rev-parse HEAD~1").c_str(), "r")) {
    char buffer[64] = {};
    // A commit ID has 40 digits here; taking just those drops the newline that fgets keeps.
    if (std::fgets(buffer, sizeof buffer, p)) first = std::string(buffer, 40);
    ::pclose(p);
  }
  touch(repo / "app.intoto.jsonl", slsa_statement(first) + "\n");
  view("app.intoto.jsonl");
  ASSERT_TRUE(screen());
  const std::string shown = frame(104);
  EXPECT_NE(shown.find("● repo@" + first.substr(0, 7) + "  in your checkout, 1 commit behind HEAD"), std::string::npos)
      << shown;
  // These words are nowhere in the statement, which gives the builder and the build type as URLs;
  // the view supplies the name.
  EXPECT_NE(shown.find("GitHub Actions"), std::string::npos) << shown;
  // The git source comes first among the inputs; Enter on it goes to the checkout.
  press(ChordKey::Kind::Left);
  press(ChordKey::Kind::Enter);
  EXPECT_FALSE(app.screens().modal);
  // Both sides are resolved, as root may be reached through a link.
  EXPECT_EQ(fs::canonical(app.panels().active_panel().path), fs::canonical(repo));
}

// On an 80 × 24 terminal the details pane is 74 columns wide: a builder ID
// longer than that goes on over the next row, whole, as d scrolls to it.
TEST_F(ProvenanceScreenTest, ALongValueInTheDetailsWrapsOntoTheNextRow) {
  const std::string id = "https://github.com/example/demo/.github/workflows/build.yml@refs/heads/main";
  touch(root / "left" / "build.intoto.jsonl",
        R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"00"}}],)"
        R"("predicateType":"https://slsa.dev/provenance/v1","predicate":{"buildDefinition":{"buildType":"x"},)"
        R"("runDetails":{"builder":{"id":")" + id + R"("}}}})" "\n");
  view("build.intoto.jsonl");
  ASSERT_TRUE(screen());
  // The label "Builder ID: " takes 12 of the 74 columns and leaves 62 for the ID of 75 characters.
  // The other 13, "fs/heads/main", begin the next row at the pane's left edge. The borders and the
  // line break are part of the text searched for, so it is found only if the two rows follow each
  // other.
  const std::string wrapped = "║ Builder ID: " + id.substr(0, 62) + " ║ \n ║ " + id.substr(62) + " ";
  std::string shown = frame(80, 24);
  // Five presses at most, so a value that never comes into sight fails the test instead of looping
  // for ever.
  for (int i = 0; i < 5 && shown.find(wrapped) == std::string::npos; ++i) {
    press(U'd');
    shown = frame(80, 24);
  }
  EXPECT_NE(shown.find(wrapped), std::string::npos) << shown;
}

// The view's keys wrap between keys: on a wide terminal and on an 80 × 24
// one every key shows whole, the one that closes among them.
TEST_F(ProvenanceScreenTest, TheKeysWrapBetweenKeysAndEscCloseStaysWhole) {
  // An envelope carries its statement as base64, so the payload has to be decoded before there is
  // any JSON statement to read.
  touch(root / "left" / "app.dsse.json", R"({"payloadType":"application/vnd.in-toto+json","payload":")" +
                                             standard_base64(slsa_statement(std::string(40, 'a'))) +
                                             R"(","signatures":[{"keyid":"","sig":"AAAA"}]})");
  view("app.dsse.json");
  ASSERT_TRUE(screen());
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{160, 50}, {80, 24}}) {
    const std::string shown = frame(width, height);
    ASSERT_NE(shown.find(" app.dsse.json · Flow "), std::string::npos) << shown;
    const std::string all = tr("tui.provenance.keys");
    for (std::size_t from = 0; from < all.size();) {
      // No separator follows the last key: find() gives npos, min() turns it into the length of
      // the text, and from then lands beyond the end and stops the loop.
      const std::size_t to = std::min(all.find(" · ", from), all.size());
      const std::string key = all.substr(from, to - from);
      // A key broken over two rows would have the border between its halves and not be found.
      EXPECT_NE(shown.find(key), std::string::npos) << width << ": " << key << "\n" << shown;
      // The size is in bytes: the middle dot takes two in UTF-8, so this steps over four and not
      // three.
      from = to + std::string_view(" · ").size();
    }
  }
}

TEST_F(ProvenanceScreenTest, OpenOnACycloneDxStatementShowsItAsABill) {
  testing::ScopedEnv env;
  // The bill is written to the cache folder before it is opened; this keeps it under root and out
  // of the user's own cache.
  env.set("XDG_CACHE_HOME", (root / "cache").string());
  touch(root / "left" / "app.intoto.jsonl", summary_statement(kHello) + "\n" + bom_statement() + "\n");
  view("app.intoto.jsonl");
  ASSERT_TRUE(screen());
  press(U'o');  // a verification summary holds no bill: nothing happens
  EXPECT_TRUE(screen());
  press(U']');
  EXPECT_NE(frame().find("[ statement 2 of 2 ]"), std::string::npos) << frame();
  press(U'o');
  ASSERT_TRUE(app.screens().modal);
  ASSERT_TRUE(app.screens().modal->is<modal::BomScreen>());
  // The bill's file name is made from the attestation's: app.intoto.jsonl gives
  // app.intoto.cdx.json.
  EXPECT_NE(frame().find(" app.intoto.cdx.json · Tree "), std::string::npos) << frame();
}

TEST_F(ProvenanceScreenTest, ABillThatCannotBeWrittenSaysWhyAndTheViewStays) {
  testing::ScopedEnv env;
  // No folder can be made below a plain file, not even by root, whom folder permissions would not
  // stop.
  touch(root / "cache", "a file where the cache folder should be");
  env.set("XDG_CACHE_HOME", (root / "cache").string());
  // The broken second line must not cost the first statement: the view opens, and the line is
  // reported by its number, counted from 1.
  touch(root / "left" / "app.intoto.jsonl", bom_statement() + "\n{broken\n");
  view("app.intoto.jsonl");
  ASSERT_TRUE(screen());
  EXPECT_NE(frame().find("1 problem in the file"), std::string::npos) << frame();
  EXPECT_NE(frame().find("Line 2: Not JSON: "), std::string::npos) << frame();
  press(U'o');
  EXPECT_TRUE(screen());
  // Only the start is compared, as the reason after it can differ between systems.
  EXPECT_TRUE(app.input().status_line.value_or("").starts_with("The bill of materials could not be written: "))
      << app.input().status_line.value_or("");
}

TEST_F(ProvenanceScreenTest, ComparingWithAnEarlierBuildListsWhatChanged) {
  touch(root / "left" / "app.tar.gz", "hello\n");
  touch(root / "left" / "app.intoto.jsonl", summary_statement(kHello) + "\n");
  // Both builds name the same two outputs. Only app.tar.gz has another digest, zeros before and
  // kHello now, while the image keeps 00, so one output counts as changed.
  touch(root / "right" / "old.intoto.jsonl", summary_statement(std::string(64, '0')) + "\n");
  cursor_on(1, root / "right", "old.intoto.jsonl");
  view("app.intoto.jsonl");
  ASSERT_TRUE(screen());
  press(U'c');
  std::string shown = frame();
  EXPECT_NE(shown.find("Compared with old.intoto.jsonl  · 1 output"), std::string::npos) << shown;
  // The mark and the check answer different questions: the output changed since the earlier build,
  // and it still matches the file in this folder.
  EXPECT_NE(shown.find("✓ app.tar.gz Δ  matches the file here"), std::string::npos) << shown;
  // The change in the details, wrapped at a word.
  EXPECT_NE(shown.find("Output       app.tar.gz  sha256:" + std::string(64, '0') + " →"), std::string::npos) << shown;
  EXPECT_NE(shown.find("║ sha256:" + kHello), std::string::npos) << shown;
  press(U'c');  // stops comparing
  EXPECT_EQ(frame().find("Compared with"), std::string::npos) << frame();

  cursor_on(1, root / "right", "..");
  // The cursor stays at 0 while the list is empty, so there is no entry to compare with and c has
  // to answer with the hint.
  app.panels()[1].entries.clear();
  press(U'c');
  EXPECT_NE(frame().find("Put an earlier build's provenance under the cursor in the other panel to compare with it"),
            std::string::npos)
      << frame();
}

TEST_F(ProvenanceScreenTest, ResultsOfAnEarlierStatementNeverReachTheShownOne) {
  touch(root / "left" / "app.tar.gz", "hello\n");
  // Both statements name the same file, but the first one's result would read "matches" and the
  // second's "differs", so a result that reached the wrong statement would be seen in the frame.
  touch(root / "left" / "app.intoto.jsonl", summary_statement(kHello) + "\n" + summary_statement(std::string(64, '0')) + "\n");
  // The view's checks started, but their results not taken in before "]".
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  cursor_on(0, root / "left", "app.intoto.jsonl");
  // Called directly because press() would pump at once and take the results in.
  handle_key_event(app, KeyChord{ChordKey::f(3)});
  ASSERT_FALSE(screen()) << "the file is read on a job";
  app.jobs().pump(app);
  ASSERT_TRUE(screen());
  handle_key_event(app, KeyChord{ChordKey::ch(U']')});
  // Results for the first statement can still arrive here, after the view has moved to the second;
  // they have to be dropped.
  app.jobs().pump(app);
  app.jobs().pump(app);
  ASSERT_TRUE(screen());
  EXPECT_NE(frame().find("✗ app.tar.gz  differs from the file here"), std::string::npos) << frame();
}

}  // namespace
}  // namespace quendral
