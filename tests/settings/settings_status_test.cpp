/*
 * Checks what the Settings screen says about search, about what leaves the machine and about the
 * levels of finding, without opening the screen. A test fills a SearchConfig or a Config and a
 * HelperStatus by hand, passes them to settings_status_lines, privacy_out_list or model_roles, and
 * compares the returned texts, steps and flags. Wordings and facts that come from elsewhere are
 * passed in as functions, StatusWords for the lines and OutboundProbes for the privacy list, so a
 * test can fix them. Many tests change one field of the same struct between calls, so later
 * expectations rest on what the earlier steps left set.
 */
#include "app/settings/settings_status.h"

#include <gtest/gtest.h>

#include "core/config/server_address.h"
#include "core/i18n/size_text.h"

namespace quendral {
namespace {

// The narrow no-break space between groups of digits. It is a std::string so that "1" + kNnbsp
// joins strings; two bare literals could not be added.
const std::string kNnbsp = "\u202F";

// Gives the third argument of settings_status_lines a readable name at the calls. Tests of a
// stopped helper pass a plain false instead, and nothing here assigns to it.
bool running = true;

// Reduces the lines to their kinds in order, so one comparison checks which lines are present and
// how they are sorted.
std::vector<StatusLineKind> kinds(const std::vector<StatusLine>& lines) {
  std::vector<StatusLineKind> out;
  for (const StatusLine& l : lines) out.push_back(l.kind);
  return out;
}

// Returns the first line of the kind. When there is none the test is marked as failed but goes on
// with a default StatusLine, so the expectations after it may fail too; the first failure is the
// one to read.
StatusLine line_of(const std::vector<StatusLine>& lines, StatusLineKind kind) {
  for (const StatusLine& l : lines)
    if (l.kind == kind) return l;
  // ADD_FAILURE rather than FAIL, because FAIL returns without a value and does not compile in a
  // function that returns a StatusLine.
  ADD_FAILURE() << "no line of kind " << static_cast<int>(kind);
  return {};
}

// Fixed wordings for the parts other areas word, so the figures are exact.
StatusWords plain_words() {
  StatusWords w;
  // std::to_string writes six decimals, so the first four characters of 0.500000 give "0.50s".
  // That means two decimals just for values from 0 to below 10; keep the estimates in the tests in
  // that range.
  w.time_estimate = [](double s) { return std::to_string(s).substr(0, 4) + "s"; };
  w.duration = [](std::uint64_t s) { return std::to_string(s) + " seconds"; };
  // Echoes its argument, so a test sees which model name was handed over, with its "builtin:"
  // prefix still on it.
  w.builtin_model_row = [](std::string_view m) { return "row:" + std::string(m); };
  w.on_cpu = [] { return std::string("on the CPU"); };
  return w;
}

// Groups are counted from the right: 999 has no separator, 1000 is the first number with one, and
// 1234567 leaves a first group of one digit.
TEST(FormatCount, GroupsOfThreeWithNarrowSpaces) {
  EXPECT_EQ(format_count(0), "0");
  EXPECT_EQ(format_count(999), "999");
  EXPECT_EQ(format_count(1000), "1" + kNnbsp + "000");
  EXPECT_EQ(format_count(1234567), "1" + kNnbsp + "234" + kNnbsp + "567");
}

// The scheme may be missing, and port and path do not matter. Any 127.x.y.z address counts, as
// does ::1 in brackets. The host is compared whole and by case, so localhost.example.com and
// LOCALHOST are not local, and neither is an address on the local network.
TEST(IsLocalServer, NamesThisMachineExactly) {
  struct Case {
    const char* address;
    bool local;
  } cases[] = {
      {"http://localhost", true},        {"http://localhost:11434/api", true}, {"localhost", true},
      {"http://[::1]:8080/v1", true},    {"127.0.0.1", true},                 {"https://127.1.2.3:99", true},
      {"http://LOCALHOST:11434", false}, {"http://192.168.1.5:11434", false},  {"", false},
      {"http://localhost.example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_local_server(c.address), c.local) << c.address;
}

// Tika and Whisper are switched on here, yet they get no line while text is off, because both
// serve the reading of text.
TEST(StatusLines, ReadingOffGivesFourLinesAndOffersToTurnItOn) {
  SearchConfig s;
  s.text = false;
  s.tika = true;
  s.whisper = true;
  HelperStatus st;
  std::vector<StatusLine> lines = settings_status_lines(s, st, running, {});
  EXPECT_EQ(kinds(lines), (std::vector<StatusLineKind>{StatusLineKind::names, StatusLineKind::words,
                                                       StatusLineKind::meaning, StatusLineKind::ask}));
  EXPECT_EQ(lines[1].text, "Off");
  EXPECT_EQ(lines[1].detail, "Find looks at names only.");
  EXPECT_EQ(lines[1].step, SettingsStep::turn_on);

  // With text on, the two helpers that were switched on before get their lines: 4 + 2 = 6.
  s.text = true;
  EXPECT_EQ(settings_status_lines(s, st, running, {}).size(), 6u);
}

TEST(StatusLines, NamesAndWords) {
  // The defaults have text on; otherwise the words line would be "Off", as in the test above.
  SearchConfig s;
  HelperStatus st;
  st.len = 1234;
  st.texts = 5;
  st.pending = 2;
  st.bytes = 100;

  // The state is still the default one, not ready, so the count carries "so far". A stopped helper
  // is a problem whose step is to start it, whatever the counts say.
  std::vector<StatusLine> stopped = settings_status_lines(s, st, false, {});
  EXPECT_EQ(stopped[0].text, "Still counting the files on this machine: 1" + kNnbsp + "234 so far");
  EXPECT_EQ(stopped[1].text, "Not running");
  EXPECT_TRUE(stopped[1].problem);
  EXPECT_EQ(stopped[1].step, SettingsStep::start);

  // Ready means the counting is over: the names line drops "Still counting" and "so far", and the
  // words line shows its figures.
  st.state = IndexState::ready;
  StatusLine words = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::words);
  EXPECT_EQ(words.text, "Files read: 5 · waiting: 2 · " + format_size_with_units(100) + " on disk");
  EXPECT_FALSE(words.detail);
  EXPECT_EQ(words.step, SettingsStep::read_now);
  EXPECT_EQ(settings_status_lines(s, st, running, {})[0].text, "Files on this machine: 1" + kNnbsp + "234");

  // The pause explains itself in the detail, and with nothing waiting there is no step to offer.
  st.pending = 0;
  st.paused = true;
  words = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::words);
  EXPECT_EQ(words.detail, "Paused while the machine runs on its battery.");
  EXPECT_FALSE(words.step);

  // paused is still true here, so this also checks that an error takes the place of the battery
  // sentence.
  st.error = "disk full";
  words = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::words);
  EXPECT_EQ(words.detail, "Reading stopped: disk full");
  EXPECT_TRUE(words.problem);
}

TEST(StatusLines, MeaningByAndEstimate) {
  SearchConfig s;
  s.meaning = true;
  s.meaning_engine = "openai";
  HelperStatus st;
  st.meaning_pending = 10;
  st.meaning_ms_per_passage = 50;
  // The entries differ in their fifth field: true marks advice for Ask, false advice for meaning.
  // The one for Ask stands first, so taking the first entry of the list would fail the test.
  std::vector<SpeedAdvice> advice = {{"ask first", "", {}, {}, true, false}, {"meaning", "", {}, {}, false, false}};

  StatusLine m = line_of(settings_status_lines(s, st, running, advice, plain_words()), StatusLineKind::meaning);
  EXPECT_EQ(m.text, "0 of 10 files · bge-m3 at ");
  // The total is files done plus files pending, 0 + 10. No file is done yet, so nothing is known
  // about passages per file and the estimate takes one for each: 10 × 50 ms = 0.5 s.
  EXPECT_EQ(m.progress, std::make_pair(std::uint64_t{0}, std::uint64_t{10}));
  EXPECT_EQ(m.detail, "About 0.50s until every file is done.");
  ASSERT_TRUE(m.advice);
  EXPECT_EQ(m.advice->text, "meaning");
  EXPECT_EQ(m.step, SettingsStep::bench);

  // Passages per file scale the estimate; changing files add their sentence.
  s.meaning_engine = "builtin";
  // 8 passages in 4 files make 2 per file, so the 10 pending files need 10 × 2 × 50 ms = 1 s. The
  // total becomes 4 + 10 = 14; the changing file is not part of it.
  st.meaning_done = 4;
  st.meaning_passages = 8;
  st.meaning_changing = 1;
  st.meaning_runs = "on the GPU (Metal)";
  m = line_of(settings_status_lines(s, st, running, {}, plain_words()), StatusLineKind::meaning);
  EXPECT_EQ(m.text, "4 of 14 files · the built-in model on the GPU (Metal)");
  EXPECT_EQ(m.detail, "About 1.00s until every file is done. 1 file is changing: it gets its vectors once it has "
                      "been unchanged for 5 minutes.");
  EXPECT_FALSE(m.advice);

  // Nothing pending: no bar and no estimate, even with a known speed.
  st.meaning_pending = 0;
  st.meaning_changing = 0;
  // Without a report of where the model runs, the line uses the on_cpu wording.
  st.meaning_runs.reset();
  m = line_of(settings_status_lines(s, st, running, {}, plain_words()), StatusLineKind::meaning);
  EXPECT_EQ(m.text, "4 of 4 files · the built-in model on the CPU");
  EXPECT_FALSE(m.progress);
  EXPECT_FALSE(m.detail);
}

// An unreachable server gets its own sentence, recognised whatever the case of the error's
// letters, with the address cut down to host and port. An error hides the progress although 5
// files are pending.
TEST(StatusLines, MeaningErrors) {
  SearchConfig s;
  s.meaning = true;
  s.meaning_engine = "ollama";
  s.meaning_url = "http://gpu-box:11434/api";
  HelperStatus st;
  st.meaning_pending = 5;
  st.meaning_error = "Connection REFUSED by peer";
  StatusLine m = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::meaning);
  EXPECT_EQ(m.detail, "The server at gpu-box:11434 does not answer. Is it running?");
  EXPECT_TRUE(m.problem);
  EXPECT_FALSE(m.progress);
  EXPECT_EQ(m.step, SettingsStep::set_up);

  // Other errors are passed on as they came, with their capitals, so matching must not change the
  // text that is shown.
  st.meaning_error = "Model Not Found";
  m = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::meaning);
  EXPECT_EQ(m.detail, "It stopped: Model Not Found");
}

// Walks through what Ask needs, in the order the line asks for it: meaning first, then a chat
// model, then the model's own row.
TEST(StatusLines, Ask) {
  SearchConfig s;
  // The order is the reverse of the one in the meaning test: here the entry for meaning comes
  // first and must be passed over.
  std::vector<SpeedAdvice> advice = {{"meaning", "", {}, {}, false, false}, {"ask", "", {}, {}, true, false}};
  StatusLine a = line_of(settings_status_lines(s, {}, running, advice), StatusLineKind::ask);
  EXPECT_EQ(a.detail, "Ask needs meaning first.");
  EXPECT_EQ(a.step, SettingsStep::set_up);
  s.meaning = true;
  a = line_of(settings_status_lines(s, {}, running, advice), StatusLineKind::ask);
  EXPECT_EQ(a.detail, "No chat model chosen yet.");

  s.ask_model = "builtin:qwen3-4b";
  a = line_of(settings_status_lines(s, {}, running, advice, plain_words()), StatusLineKind::ask);
  EXPECT_EQ(a.text, "row:builtin:qwen3-4b");
  EXPECT_EQ(a.step, SettingsStep::try_it);
  ASSERT_TRUE(a.advice);
  EXPECT_EQ(a.advice->text, "ask");

  // The "builtin:" prefix alone does not make a built-in model. A name that is not among the
  // built-in ones is shown as a model on the server, here the default address, and does not go
  // through builtin_model_row.
  s.ask_model = "builtin:llama";
  a = line_of(settings_status_lines(s, {}, running, advice, plain_words()), StatusLineKind::ask);
  EXPECT_EQ(a.text, "builtin:llama at localhost:11434");
  EXPECT_FALSE(a.problem);
}

TEST(StatusLines, Tika) {
  SearchConfig s;
  s.tika = true;
  HelperStatus st;
  // Running, but with no Tika state reported yet, reads the same as stopped.
  EXPECT_EQ(line_of(settings_status_lines(s, st, running, {}), StatusLineKind::tika).text, "Not running");
  // The same state gives two texts: with the helper stopped it is not consulted, and with the
  // helper running the missing runtime shows as "Off" and as a problem.
  st.tika = TikaState{TikaState::Kind::no_runtime, ""};
  StatusLine t = line_of(settings_status_lines(s, st, false, {}), StatusLineKind::tika);
  EXPECT_EQ(t.text, "Not running");
  t = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::tika);
  EXPECT_EQ(t.text, "Off");
  EXPECT_TRUE(t.problem);
  st.tika = TikaState{TikaState::Kind::pulling, "12 MB of 300 MB"};
  t = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::tika);
  EXPECT_TRUE(t.text.starts_with("Downloading ")) << t.text;
  // An image reference may carry a digest after an '@'; the shown name must leave it out.
  EXPECT_EQ(t.text.find('@'), std::string::npos) << t.text;
  EXPECT_EQ(t.detail, "12 MB of 300 MB");
}

// The detail and the steps follow the state and the queue. Stop is offered when files are waiting:
// as the second step beside Pause, or as the first when the work has failed and there is nothing
// to pause.
TEST(StatusLines, SpeechStepsAndDetails) {
  using K = TranscriptionState::Kind;
  SearchConfig s;
  s.whisper = true;
  struct Case {
    const char* what;
    // The values in order are files waiting, files transcribed, seconds left, the current file
    // with its percentage, and the state. The state holds its kind, two byte counts used while
    // downloading, and a text such as the error.
    TranscriptionStatus t;
    std::optional<std::string> detail;
    std::optional<SettingsStep> step;
    std::optional<SettingsStep> second;
    bool problem;
  } cases[] = {
      {"working_with_waiting", {3, 7, 42, TranscriptionFile{"/music/talk\xFF.ogg", 40}, TranscriptionState{K::working, 0, 0, ""}},
       "Now: talk\uFFFD.ogg, 40 %. About 42 seconds left.", SettingsStep::pause, SettingsStep::stop_transcribing,
       false},
      {"working_nothing_known", {0, 7, std::nullopt, std::nullopt, TranscriptionState{K::working, 0, 0, ""}}, std::nullopt, SettingsStep::pause,
       std::nullopt, false},
      {"paused_none_waiting", {0, 7, std::nullopt, std::nullopt, TranscriptionState{K::paused, 0, 0, ""}},
       "Paused: Go on carries on where it was.", SettingsStep::resume, std::nullopt, false},
      {"failed_with_waiting", {2, 7, std::nullopt, std::nullopt, TranscriptionState{K::failed, 0, 0, "no ffmpeg"}},
       "It stopped: no ffmpeg", SettingsStep::stop_transcribing, std::nullopt, true},
      {"idle", {0, 7, std::nullopt, std::nullopt, TranscriptionState{K::idle, 0, 0, ""}}, std::nullopt, std::nullopt, std::nullopt, false},
      {"battery", {0, 7, std::nullopt, std::nullopt, TranscriptionState{K::battery, 0, 0, ""}}, "Paused while the machine runs on its battery.",
       std::nullopt, std::nullopt, false},
  };
  // The first case also checks the file name: just its last part is shown, and the byte \xFF,
  // which is not valid UTF-8, becomes U+FFFD so that the line stays valid text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HelperStatus st;
    st.transcripts = c.t;
    StatusLine sp = line_of(settings_status_lines(s, st, running, {}, plain_words()), StatusLineKind::speech);
    EXPECT_EQ(sp.text, "Transcribed: 7 · waiting: " + std::to_string(c.t.waiting));
    EXPECT_EQ(sp.detail, c.detail);
    EXPECT_EQ(sp.step, c.step);
    EXPECT_EQ(sp.second_step, c.second);
    EXPECT_EQ(sp.problem, c.problem);
  }

  HelperStatus st;
  // The two counts of the state, 10 and 20 bytes, feed both the progress bar and the sentence.
  st.transcripts = TranscriptionStatus{0, 0, std::nullopt, std::nullopt, TranscriptionState{K::downloading, 10, 20, ""}};
  StatusLine sp = line_of(settings_status_lines(s, st, running, {}), StatusLineKind::speech);
  EXPECT_EQ(sp.progress, std::make_pair(std::uint64_t{10}, std::uint64_t{20}));
  EXPECT_EQ(sp.detail, "Downloading the model from Hugging Face: 10 B of 20 B.");
}

// ---- privacy list ----------------------------------------------------------------

Config quiet_config() {
  // Takes the update check and the preview containers out of the defaults. The first test below
  // shows that the list is then empty, so later tests see just the entries they switch on.
  Config c = default_config();
  c.check_updates = false;
  c.preview.container = "off";
  return c;
}

std::vector<std::string> whats(const std::vector<OutboundEntry>& list) {
  std::vector<std::string> out;
  for (const OutboundEntry& e : list) out.push_back(e.what);
  return out;
}

TEST(PrivacyOutList, NothingLeavesAQuietConfiguration) { EXPECT_TRUE(privacy_out_list(quiet_config()).empty()); }

// A server on this machine is still listed, with local set, rather than left out: the list tells
// where the text goes, and the flag tells whether it leaves the machine.
TEST(PrivacyOutList, MeaningAndAskGoToTheServer) {
  Config c = quiet_config();
  c.search.meaning = true;
  c.search.meaning_engine = "openai";
  std::vector<OutboundEntry> list = privacy_out_list(c);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (OutboundEntry{"The text of your files, to find their meaning", "", false}));

  c.search.meaning_engine = "ollama";
  // Not one of the built-in chat models, so Ask goes to the server and gets an entry of its own.
  c.search.ask_model = "builtin:other";
  list = privacy_out_list(c);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].where, "localhost:11434");
  EXPECT_TRUE(list[0].local);
  EXPECT_EQ(list[1], (OutboundEntry{"Your questions and passages of your files, for Ask", "localhost:11434", true}));
}

// Without probes the models count as not yet here, so both downloads are listed. Once the probes
// say they are present nothing is left, because a built-in model sends no text anywhere.
TEST(PrivacyOutList, BuiltInModelsAreListedUntilTheyAreHere) {
  Config c = quiet_config();
  c.search.meaning = true;  // builtin engine
  c.search.ask_model = "builtin:qwen3-1.7b";
  EXPECT_EQ(whats(privacy_out_list(c)), (std::vector<std::string>{"The built-in model, downloaded once",
                                                                   "The built-in chat model, downloaded once"}));
  OutboundProbes here;
  here.builtin_model_complete = [] { return true; };
  here.chat_model_missing = [](std::string_view) { return false; };
  EXPECT_TRUE(privacy_out_list(c, here).empty());
}

TEST(PrivacyOutList, OrderOfTheWholeList) {
  Config c = default_config();
  c.preview.container = "auto";
  c.preview.prefer = "auto";
  c.preview.image_updates = "weekly";
  c.preview.virus_scan = true;
  // The registry is the host at the front of the name, and docker.io when there is none, as in
  // library/b:2. The two ghcr.io images give one name, and docker.io comes first although a
  // ghcr.io image heads this list. Tika has an entry of its own.
  c.preview.images = {{"a", "ghcr.io/x/a:1"}, {"b", "library/b:2"}, {"c", "ghcr.io/y/c@sha256:00"},
                      {"tika", "apache/tika:3"}};
  c.search.cloud_read = {"/cloud"};
  c.search.tika = true;
  c.search.whisper = true;
  OutboundProbes probes;
  // The probe supplies the Whisper image; its host, quay.io, is what the fourth entry shows.
  probes.whisper_image = [](const Config&) { return std::optional<std::string>("quay.io/w/whisper:1"); };
  std::vector<OutboundEntry> list = privacy_out_list(c, probes);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].what, "The update check, at start and then once a day");
  EXPECT_FALSE(list[0].where.empty());
  EXPECT_EQ(list[1], (OutboundEntry{"Files that are only online, downloaded to be read", "your cloud services", false}));
  EXPECT_EQ(list[2].what, "The Whisper model, downloaded once when you turn on Transcribe speech");
  EXPECT_EQ(list[3].where, "quay.io");
  EXPECT_EQ(list[4], (OutboundEntry{"Apache Tika's container image, once, when you turn it on", "docker.io", false}));
  EXPECT_EQ(list[5], (OutboundEntry{
                         "Container images for previews, when pulled and each week to keep them up to date",
                         "docker.io, ghcr.io", false}));
  EXPECT_EQ(list[6].what, "ClamAV's virus database, before a scan when it is more than a day old");

  // An entry that names no image reaches no registry.
  c.preview.images = {{"ffmpeg", ""}};
  // The other switches are still on, so the list is not empty, and the entry must be absent at
  // every position.
  for (const OutboundEntry& entry : privacy_out_list(c, probes))
    EXPECT_EQ(entry.what.find("Container images for previews"), std::string::npos) << entry.where;
}

// ---- levels ----------------------------------------------------------------------

TEST(ModelRoles, ChangesForEachLevel) {
  // model_roles returns the settings to change, or nothing when the level cannot be reached. With
  // the built-in engine, meaning also needs the last argument to be true.
  SearchConfig s;  // builtin engine
  EXPECT_EQ(model_roles(FindLevel::names, s, false),
            (SettingChanges{{"search_meaning", false}, {"search_text", false}}));
  EXPECT_EQ(model_roles(FindLevel::text, s, false), (SettingChanges{{"search_meaning", false}, {"search_text", true}}));
  EXPECT_FALSE(model_roles(FindLevel::meaning, s, false));
  EXPECT_EQ(model_roles(FindLevel::meaning, s, true), (SettingChanges{{"search_meaning", true}, {"search_text", true}}));
  EXPECT_FALSE(model_roles(FindLevel::ask, s, true));  // no chat model
  s.ask_model = "builtin:qwen3-4b";
  // Stepping down from Ask clears the chat model. The change is listed here because a model is
  // set; the earlier calls, with none set, do not mention ask_model.
  EXPECT_EQ(model_roles(FindLevel::meaning, s, true),
            (SettingChanges{{"ask_model", ""}, {"search_meaning", true}, {"search_text", true}}));
  EXPECT_EQ(model_roles(FindLevel::ask, s, true), (SettingChanges{{"search_meaning", true}, {"search_text", true}}));
  // With a server engine the last argument no longer holds the level back: false is enough even
  // for Ask.
  s.meaning_engine = "ollama";
  EXPECT_TRUE(model_roles(FindLevel::ask, s, false));
  EXPECT_EQ(find_level_label(FindLevel::ask), "Names, text, meaning and Ask");
}

}  // namespace
}  // namespace quendral
