/*
 * Puts pictures into the cells of a frame, as kitty placeholders or sixel text.
 * draw_board_pictures looks each placement up in the cache, and make_picture fills a miss by
 * rendering and then encoding sixel or sending a PNG to the terminal. Sixel areas are carried from
 * one frame to the next so that vacated cells get rewritten. release_terminal_pictures deletes the
 * sent images and empties the cache.
 */
#include "app/term/board_pictures.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "app/term/kitty_pictures.h"
#include "app/term/picture_detection.h"
#include "app/term/sixel.h"
#include "app/term/svg_pixels.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

// The first 39 row and column diacritics of the kitty graphics protocol.
constexpr char32_t kKittyDiacritics[39] = {
    0x0305, 0x030D, 0x030E, 0x0310, 0x0312, 0x033D, 0x033E, 0x033F, 0x0346, 0x034A, 0x034B, 0x034C, 0x0350,
    0x0351, 0x0352, 0x0357, 0x035B, 0x0363, 0x0364, 0x0365, 0x0366, 0x0367, 0x0368, 0x0369, 0x036A, 0x036B,
    0x036C, 0x036D, 0x036E, 0x036F, 0x0483, 0x0484, 0x0485, 0x0486, 0x0487, 0x0592, 0x0593, 0x0594, 0x0595,
};
// Row and column offsets index kKittyDiacritics directly, so a larger picture would read past its
// end.
constexpr std::uint16_t kMostPictureCells = 39;

std::atomic<std::uint32_t> kitty_pictures_sent{0};

// Everything of a placement but its position.
std::string picture_key(const PicturePlacement& p) {
  // The tail has a fixed length, so the key needs no separator after the SVG text. A new field
  // that changes the pixels must join it, or two different pictures would share one entry.
  std::string key(p.svg);
  const unsigned char tail[] = {p.lines, p.line_colour[0], p.line_colour[1], p.line_colour[2],
                                static_cast<unsigned char>(p.rotated), static_cast<unsigned char>(p.marked),
                                static_cast<unsigned char>(p.columns >> 8), static_cast<unsigned char>(p.columns),
                                static_cast<unsigned char>(p.rows >> 8), static_cast<unsigned char>(p.rows),
                                p.background.a, p.background.g, p.background.b};
  key.append(reinterpret_cast<const char*>(tail), sizeof tail);
  return key;
}

TerminalPictures::Made make_picture(TerminalPictures& t, const PicturePlacement& p) {
  TerminalPictures::Made made;
  // Failed until proven otherwise: each early return below gives a failure that the caller caches,
  // so it is not tried again every frame.
  made.failed = true;
  if (!t.render) return made;
  const std::optional<BoardPixels> pixels = t.render(p, t.support.cell_width, t.support.cell_height);
  if (!pixels) return made;
  if (t.support.protocol == PictureProtocol::Sixel) {
    made.sixel = encode_sixel(pixels->rgba, pixels->width, pixels->height);
    made.failed = false;
    return made;
  }
  const std::uint32_t id = kitty_image_id(static_cast<std::uint32_t>(::getpid()), kitty_pictures_sent.fetch_add(1));
  if (!t.encode_png) return made;
  const std::optional<std::string> png = t.encode_png(*pixels);
  if (!png || !t.write(kitty_picture_escapes(*png, id, p.columns, p.rows, t.support.through_tmux))) return made;
  // Set only once the write succeeded, so release_terminal_pictures deletes no image that was not
  // sent.
  made.kitty_id = id;
  made.failed = false;
  return made;
}

}  // namespace

TerminalPictures::TerminalPictures(const PictureSupport& s)
    : support(s), render(render_svg_to_pixels), encode_png(quendral::encode_png), write(write_to_ui_terminal) {}

void draw_board_pictures(TerminalPictures& t, term::Buffer& frame, std::uint16_t origin_x, std::uint16_t origin_y,
                         term::Rect area, std::vector<PicturePlacement> placements) {
  const term::Rect inside = area.intersection(frame.area());
  for (const PicturePlacement& p : placements) {
    const term::Rect at{term::saturating_add(origin_x, p.x), term::saturating_add(origin_y, p.y), p.columns, p.rows};
    // A picture reaching past the right or bottom edge is left out whole, before anything is
    // rendered or sent for it.
    if (at.right() > area.right() || at.bottom() > area.bottom()) continue;
    if (p.columns == 0 || p.rows == 0 || p.columns > kMostPictureCells || p.rows > kMostPictureCells) continue;
    if (p.background.kind != term::Color::Kind::Rgb) continue;
    const std::string key = picture_key(p);
    auto found = t.cache.find(key);
    if (found == t.cache.end()) found = t.cache.emplace(key, make_picture(t, p)).first;
    const TerminalPictures::Made& made = found->second;
    if (made.failed) continue;
    if (made.kitty_id) {
      const std::uint32_t id = *made.kitty_id;
      for (std::uint16_t r = 0; r < p.rows; ++r)
        for (std::uint16_t c = 0; c < p.columns; ++c) {
          const std::uint16_t x = at.x + c, y = at.y + r;
          // Cells can be clipped singly because each one names its own row and column of the
          // picture.
          if (!inside.contains({x, y})) continue;
          term::Cell& cell = frame.at(x, y);
          std::string text;
          append_utf8(text, 0x10EEEE);
          append_utf8(text, kKittyDiacritics[r]);
          append_utf8(text, kKittyDiacritics[c]);
          cell.symbol = text;
          // The foreground carries the image id to the terminal: id 0x010203 becomes rgb(1, 2, 3).
          // Restyling these cells afterwards would point them at another image.
          cell.fg = term::Color::rgb(static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                                     static_cast<std::uint8_t>(id));
          cell.bg = p.background;
        }
      continue;
    }
    t.current_sixel_areas.push_back(at);
    frame.set_picture(at.intersection(inside), made.sixel);
  }
  // Areas that held a sixel picture last frame and hold none now are written
  // again, so that the picture's pixels go.
  for (const term::Rect& gone : t.previous_sixel_areas) {
    // Only an identical rectangle counts as kept, so a moved or resized picture has its old area
    // cleared.
    const bool kept = std::any_of(t.current_sixel_areas.begin(), t.current_sixel_areas.end(), [&](const term::Rect& r) {
      return r.x == gone.x && r.y == gone.y && r.width == gone.width && r.height == gone.height;
    });
    if (kept) continue;
    const term::Rect clear = gone.intersection(inside);
    for (std::uint16_t y = clear.top(); y < clear.bottom(); ++y)
      for (std::uint16_t x = clear.left(); x < clear.right(); ++x) {
        term::Cell& cell = frame.at(x, y);
        // Cells now under a new picture are left alone. If a picture four columns wide moves from
        // column 10 to 12, columns 10 and 11 are marked and 12 and 13 are not.
        if (!cell.skip && cell.fixed_width == 0) cell.always = true;
      }
  }
  // Reached with no placements too, so the first frame without pictures still needs this call.
  t.previous_sixel_areas = std::move(t.current_sixel_areas);
  t.current_sixel_areas.clear();
}

void release_terminal_pictures(TerminalPictures& t) {
  std::string escapes;
  for (const auto& [key, made] : t.cache)
    if (made.kitty_id) escapes += kitty_delete_escape(*made.kitty_id, t.support.through_tmux);
  if (!escapes.empty() && t.write) (void)t.write(escapes);
  // Emptied even when the write fails; a later draw makes and sends the pictures again under new
  // counter values.
  t.cache.clear();
}

}  // namespace quendral
