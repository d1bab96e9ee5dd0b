/*
 * Checks the text behind terminal pictures with no terminal attached: strings and pixel arrays go
 * in, and the bytes or values that come out are compared. The first tests follow the path of
 * detection, where picture_query writes the question, parse_terminal_answers reads the reply and
 * support_from_answers turns it into a protocol and a cell size. The later ones cover the Sixel
 * and kitty encoders and the colour parser. They share no state but the constant reply kAnswers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/term/board_color.h"
#include "app/term/kitty_pictures.h"
#include "app/term/picture_support.h"
#include "app/term/sixel.h"

namespace quendral {
namespace {

using namespace std::string_literals;

constexpr std::string_view kAnswers = "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4;22c";

TEST(TerminalAnswers, KittyCellSizeAndSixelAlsoSplitOverReads) {
  const TerminalAnswers whole = parse_terminal_answers(kAnswers);
  EXPECT_TRUE(whole.kitty);
  ASSERT_TRUE(whole.cell_size);
  // The reply gives the height first, "6;20;10", while the pair holds the width first.
  EXPECT_EQ(*whole.cell_size, (std::pair<std::uint16_t, std::uint16_t>{10, 20}));
  EXPECT_TRUE(whole.sixel);
  EXPECT_TRUE(whole.complete);

  // Three reads, joined as they come: complete only with the last.
  std::string joined;
  // The cuts fall inside sequences: after "Gi=31", before its ";OK", and after "6;20;", before the
  // width.
  for (const std::string_view piece : {kAnswers.substr(0, 7), kAnswers.substr(7, 12), kAnswers.substr(19)}) {
    joined += piece;
    const TerminalAnswers so_far = parse_terminal_answers(joined);
    EXPECT_EQ(so_far.complete, joined.size() == kAnswers.size());
  }
  EXPECT_TRUE(parse_terminal_answers(joined).kitty);

  // A height of 0 gives no cell size, and a parameter that is not a number keeps the attributes
  // from completing the reply.
  const TerminalAnswers bad = parse_terminal_answers("\x1b[6;0;10t\x1b[?62;x;4c");
  EXPECT_FALSE(bad.cell_size);
  EXPECT_FALSE(bad.complete);
  // The 4 must be a whole parameter; 44 merely contains the digit.
  EXPECT_FALSE(parse_terminal_answers("\x1b[?62;44c").sixel);
}

TEST(TerminalAnswers, WhoIsAskedAndHow) {
  for (const std::string term : {"", "dumb", "linux"})
    EXPECT_EQ(picture_query({.term = term, .term_program = ""}), std::nullopt) << term;
  const std::optional<std::string> plain = picture_query({.term = "xterm-kitty", .term_program = ""});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
  // Terminals that draw no kitty pictures are asked only for the rest.
  EXPECT_EQ(picture_query({.term = "xterm-256color", .term_program = "vscode"}), "\x1b[16t\x1b[c"s);
  EXPECT_EQ(picture_query({.term = "xterm-256color", .term_program = "", .konsole = true}), "\x1b[16t\x1b[c"s);

  // tmux: nothing without passthrough; with it, the whole query wrapped once.
  EXPECT_EQ(picture_query({.term = "tmux-256color", .inside_tmux = true, .term_program = ""}), std::nullopt);
  EXPECT_EQ(picture_query({.term = "tmux-256color", .inside_tmux = true, .tmux_passthrough = true, .term_program = "",
                           .wezterm = true}),
            std::nullopt);
  const std::optional<std::string> wrapped =
      picture_query({.term = "tmux-256color", .inside_tmux = true, .tmux_passthrough = true, .term_program = ""});
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(*wrapped, wrap_for_tmux(true, *plain));
  EXPECT_TRUE(wrapped->starts_with("\x1bPtmux;\x1b\x1b_Gi=31"));
  EXPECT_TRUE(wrapped->ends_with("\x1b\x1b[c\x1b\\"));

  // Inside tmux only kitty graphics counts; outside, sixel does too.
  const TerminalAnswers sixel_only = parse_terminal_answers("\x1b[6;20;10t\x1b[?62;4c");
  EXPECT_FALSE(support_from_answers(sixel_only, true, {80, 24}, {0, 0}));
  const std::optional<PictureSupport> sixel = support_from_answers(sixel_only, false, {80, 24}, {0, 0});
  ASSERT_TRUE(sixel);
  EXPECT_EQ(sixel->protocol, PictureProtocol::Sixel);
  // The window is unknown here, in cells and in pixels, but the answered cell size makes it
  // unnecessary.
  const std::optional<PictureSupport> kitty = support_from_answers(parse_terminal_answers(kAnswers), true, {0, 0}, {0, 0});
  ASSERT_TRUE(kitty);
  EXPECT_EQ(kitty->protocol, PictureProtocol::Kitty);
  EXPECT_TRUE(kitty->through_tmux);
  // Without an answered cell size the window's pixels give it, when known.
  const TerminalAnswers no_size = parse_terminal_answers("\x1b_Gi=31;OK\x1b\\\x1b[?62c");
  EXPECT_FALSE(support_from_answers(no_size, false, {80, 24}, {0, 0}));
  // 800 / 80 gives 10 pixels across and 480 / 24 gives 20 down.
  const std::optional<PictureSupport> measured = support_from_answers(no_size, false, {80, 24}, {800, 480});
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->cell_width, 10);
  EXPECT_EQ(measured->cell_height, 20);
}

// The palette entries of a sixel text: its "#i;2;…" definitions.
std::size_t palette_entries(const std::string& sixel) {
  // Counts up from "#0;2;" and stops at the first number not defined, so it relies on entries
  // numbered without gaps. The ";2;" keeps "#1" from matching "#10" and leaves out the colour
  // selections in the pixel data.
  std::size_t n = 0;
  while (sixel.find("#" + std::to_string(n) + ";2;") != std::string::npos) ++n;
  return n;
}

TEST(Sixel, PaletteRunsAndBands) {
  // 300 colours, one pixel each: 255 palette entries, the rest drawn near.
  std::vector<std::uint8_t> many;
  // One byte holds only 256 reds, so green carries the rest: i = 299 gives red 43, green 1.
  for (unsigned i = 0; i < 300; ++i) many.insert(many.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 255});
  const std::string wide = encode_sixel(many, 300, 1);
  EXPECT_EQ(palette_entries(wide), 255u);
  EXPECT_TRUE(wide.starts_with("\x1bP0;1;0q\"1;1;300;1#0;2;0;0;0"));

  // Ten white pixels then three black, two rows: one band; white (the most
  // frequent) is entry 0; runs of ten shrink, runs of three do not.
  std::vector<std::uint8_t> two_rows;
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 10; ++x) two_rows.insert(two_rows.end(), {255, 255, 255, 255});
    for (int x = 0; x < 3; ++x) two_rows.insert(two_rows.end(), {0, 0, 0, 255});
  }
  // A data character is 63 plus a bit for each of up to six rows, the top row lowest: two set rows
  // give 63 + 1 + 2 = 66, "B", and no pixel gives "?". "$" goes back to the start of the band, so
  // that black can fill the columns white left empty.
  EXPECT_EQ(encode_sixel(two_rows, 13, 2),
            "\x1bP0;1;0q\"1;1;13;2#0;2;100;100;100#1;2;0;0;0#0!10B???$#1!10?BBB-\x1b\\");
  // Seven rows make two bands, each ended by "-".
  const std::vector<std::uint8_t> tall(7 * 4, 9);
  // Six full rows give 63 + 63 = 126, "~"; the seventh alone gives 64, "@". Colours are in
  // percent, so 9 of 255 is 3.5, rounded to 4.
  EXPECT_EQ(encode_sixel(tall, 1, 7), "\x1bP0;1;0q\"1;1;1;7#0;2;4;4;4#0~-#0@-\x1b\\");
}

TEST(KittyPictures, PiecesOfBase64AndIds) {
  // 6,750 bytes are 9,000 Base64 characters: three pieces.
  const std::string png(6750, 'x');
  const std::string escapes = kitty_picture_escapes(png, 4194305, 3, 2, false);
  std::vector<std::string> pieces;
  for (std::size_t at = escapes.find("\x1b_G"); at != std::string::npos; at = escapes.find("\x1b_G", at + 1))
    pieces.push_back(escapes.substr(at, escapes.find("\x1b\\", at) - at));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_TRUE(pieces[0].starts_with("\x1b_Ga=T,U=1,f=100,i=4194305,c=3,r=2,q=2,m=1;"));
  EXPECT_TRUE(pieces[1].starts_with("\x1b_Gm=1;"));
  EXPECT_TRUE(pieces[2].starts_with("\x1b_Gm=0;"));
  // The 7 characters of "\x1b_Gm=0;" and the 808 left after two pieces of 4,096.
  EXPECT_EQ(pieces[2].size(), 7 + 9000 - 2 * 4096);
  // The search starts past the first piece's own "a=T", which must not be repeated.
  EXPECT_EQ(escapes.find("a=T", 10), std::string::npos);

  // The first argument counts modulo 16,384, so 16,387 acts as 3 and the id is 4,195,077.
  EXPECT_EQ(kitty_image_id(16384 + 3, 5), 4194304u + 3 * 256 + 5);
  // The sum is cut to 24 bits, here to 8,388,351.
  EXPECT_EQ(kitty_image_id(16383, 0xffffffffu), (4194304u + 16383u * 256 + 0xffffffffull) % (1u << 24));
  EXPECT_EQ(kitty_delete_escape(7, true), "\x1bPtmux;\x1b\x1b_Ga=d,d=I,i=7,q=2\x1b\x1b\\\x1b\\");
}

TEST(BoardColor, HexadecimalOrGrey) {
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(parse_board_color("#ff8800"), (Rgb{255, 136, 0}));
  // Read as the number 0x000abc, not as a shorthand of three doubled digits.
  EXPECT_EQ(parse_board_color("abc"), (Rgb{0, 10, 188}));
  // Eight digits keep the low 24 bits, 0x345678; the nine further down give the grey instead.
  EXPECT_EQ(parse_board_color("#12345678"), (Rgb{52, 86, 120}));
  EXPECT_EQ(parse_board_color("red"), (Rgb{136, 136, 136}));
  EXPECT_EQ(parse_board_color("#123456789"), (Rgb{136, 136, 136}));
}

}  // namespace
}  // namespace quendral
