/*
 * Pushes text into a TextSink and checks when its consumer receives pieces, what stays held, and
 * how the cap, the finish and the deadline behave. With a consumer, complete lines leave once
 * 65,536 bytes are held and finish hands over the rest; without one the text stays in the sink.
 */
#include "core/extract/text_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quendral {
namespace {

// Keeps a copy of each piece, as the view may not outlive the call. The sink holds a pointer to
// this object, which must therefore stay in place while the sink is used.
struct Recorded {
  std::vector<std::string> pieces;
  TextSink sink() {
    TextSink s;
    s.consumer = [this](std::string_view piece) { pieces.emplace_back(piece); };
    return s;
  }
};

TEST(TextSinkTest, HandsOverCompleteLinesOnceAChunkIsHeld) {
  Recorded r;
  TextSink sink = r.sink();
  text_sink_push(sink, std::string(70000, 'a'));
  EXPECT_TRUE(r.pieces.empty());  // no line break yet, however much is held
  text_sink_push(sink, "x\n");
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0].size(), 70002u);
  EXPECT_TRUE(sink.text.empty());
  ASSERT_TRUE(sink.last_char.has_value());
  EXPECT_EQ(*sink.last_char, U'\n');
}

TEST(TextSinkTest, KeepsTheUnfinishedLine) {
  Recorded r;
  TextSink sink = r.sink();
  text_sink_push(sink, std::string(65533, 'a'));
  // 65,533 + 3 = 65,536 bytes reach the threshold. The piece ends after the line break, 65,535
  // bytes, and "b" waits.
  text_sink_push(sink, "a\nb");  // now 65,536 bytes held
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0].size(), 65535u);
  EXPECT_EQ(sink.text, "b");
  EXPECT_EQ(*sink.last_char, U'b');

  Recorded below;
  TextSink small = below.sink();
  text_sink_push(small, std::string(65533, 'a'));
  text_sink_push(small, "\nb");  // 65,535 bytes: nothing yet
  EXPECT_TRUE(below.pieces.empty());
}

TEST(TextSinkTest, CappedAppendStopsAtTheCapOnACharacterBoundary) {
  TextSink sink;
  // Room for two bytes: the three-byte character is refused whole, and the shorter "ab" still fits
  // afterwards.
  sink.text.assign(DOCUMENT_TEXT_CAP - 2, 'a');
  text_sink_push_capped(sink, "\xE2\x82\xAC");  // a three-byte character does not fit
  EXPECT_EQ(sink.text.size(), DOCUMENT_TEXT_CAP - 2);
  text_sink_push_capped(sink, "ab");
  EXPECT_EQ(sink.text.size(), DOCUMENT_TEXT_CAP);
  text_sink_push_capped(sink, "c");
  EXPECT_EQ(sink.text.size(), DOCUMENT_TEXT_CAP);
  EXPECT_EQ(sink.text.substr(sink.text.size() - 2), "ab");
}

TEST(TextSinkTest, FinishHandsOverTheRestOnceEvenWhenEmpty) {
  Recorded r;
  TextSink sink = r.sink();
  // Even an empty text gives one piece, so the consumer is called at least once.
  text_sink_finish(sink);
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0], "");

  Recorded last;
  TextSink with_text = last.sink();
  text_sink_push(with_text, "no line break");
  text_sink_finish(with_text);
  EXPECT_EQ(last.pieces, std::vector<std::string>{"no line break"});
  EXPECT_TRUE(with_text.text.empty());

  TextSink plain;
  text_sink_push(plain, "kept");
  text_sink_finish(plain);
  EXPECT_EQ(plain.text, "kept");
}

TEST(TextSinkTest, EndLineNeverMakesAnEmptyLine) {
  TextSink sink;
  text_sink_end_line(sink);
  EXPECT_EQ(sink.text, "");
  text_sink_push(sink, "abc");
  text_sink_end_line(sink);
  text_sink_end_line(sink);
  EXPECT_EQ(sink.text, "abc\n");
}

TEST(TextSinkTest, ConsumerTimeIsNotChargedToTheReader) {
  using namespace std::chrono;
  TextSink sink;
  EXPECT_FALSE(text_sink_past_deadline(sink));
  sink.deadline = steady_clock::now() - seconds(1);
  EXPECT_TRUE(text_sink_past_deadline(sink));
  // The time spent in the consumer is added to the deadline: one second late minus sixty seconds
  // leaves time over.
  sink.consumer_time = seconds(60);
  EXPECT_FALSE(text_sink_past_deadline(sink));

  // Time spent inside the consumer is measured.
  TextSink slow;
  slow.consumer = [](std::string_view) { std::this_thread::sleep_for(milliseconds(20)); };
  text_sink_finish(slow);
  EXPECT_GE(slow.consumer_time, milliseconds(20));
}

}  // namespace
}  // namespace quendral
