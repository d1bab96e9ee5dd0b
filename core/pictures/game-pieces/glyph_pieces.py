#!/usr/bin/python3
"""Writes the shogi tiles and xiangqi discs of this folder.

Each piece carries its character as an outline taken once from Noto Serif
CJK Bold (Debian's fonts-noto-cjk, read with python3-fonttools), so that the
documents need no font where they are drawn. The outlines are the font's,
under the SIL Open Font License 1.1 (see OFL.txt beside); the tile and disc
around them are ours. Run again only to change the set:

    /usr/bin/python3 core/pictures/game-pieces/glyph_pieces.py
"""

import os

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection

FONT = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"
FACES = {"JP": 0, "TC": 3}
HERE = os.path.dirname(os.path.abspath(__file__))
NOTE = "<!-- The character's outline is from Noto Serif CJK Bold, © Google, under the SIL Open Font License 1.1 (OFL.txt). -->"

# The em box of the font: 1000 units, ideographs from -120 to 880.
EM = 1000.0
EM_MIDDLE_X = 500.0
EM_MIDDLE_Y = 380.0

SHOGI = [  # file, title, character, promoted
    ("shogi-rook", "Rook", "飛", False),
    ("shogi-dragon", "Dragon", "龍", True),
    ("shogi-bishop", "Bishop", "角", False),
    ("shogi-horse", "Horse", "馬", True),
    ("shogi-gold", "Gold general", "金", False),
    ("shogi-silver", "Silver general", "銀", False),
    ("shogi-promoted-silver", "Promoted silver", "全", True),
    ("shogi-knight", "Knight", "桂", False),
    ("shogi-promoted-knight", "Promoted knight", "圭", True),
    ("shogi-lance", "Lance", "香", False),
    ("shogi-promoted-lance", "Promoted lance", "杏", True),
    ("shogi-pawn", "Pawn", "歩", False),
    ("shogi-tokin", "Tokin", "と", True),
    ("shogi-king", "King", "玉", False),
]

XIANGQI = [  # file, title, character
    ("xiangqi-red-general", "Red general", "帥"),
    ("xiangqi-red-advisor", "Red advisor", "仕"),
    ("xiangqi-red-elephant", "Red elephant", "相"),
    ("xiangqi-red-horse", "Red horse", "傌"),
    ("xiangqi-red-chariot", "Red chariot", "俥"),
    ("xiangqi-red-cannon", "Red cannon", "炮"),
    ("xiangqi-red-soldier", "Red soldier", "兵"),
    ("xiangqi-black-general", "Black general", "將"),
    ("xiangqi-black-advisor", "Black advisor", "士"),
    ("xiangqi-black-elephant", "Black elephant", "象"),
    ("xiangqi-black-horse", "Black horse", "馬"),
    ("xiangqi-black-chariot", "Black chariot", "車"),
    ("xiangqi-black-cannon", "Black cannon", "砲"),
    ("xiangqi-black-soldier", "Black soldier", "卒"),
]


def number(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def outline(font, character, centre_x, centre_y, size):
    """The character's outline as path data, its em box centred on the
    point and `size` units high."""
    glyphs = font.getGlyphSet()
    name = font.getBestCmap()[ord(character)]
    pen = SVGPathPen(glyphs, ntos=number)
    scale = size / EM
    glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, centre_x - EM_MIDDLE_X * scale,
                                         centre_y + EM_MIDDLE_Y * scale)))
    return pen.getCommands()


def write(name, text):
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as out:
        out.write(text)


def shogi(font):
    for name, title, character, promoted in SHOGI:
        ink = "#a8321f" if promoted else "#241c14"
        write(name, f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 45 45">
  <title>{title}</title>
  {NOTE}
  <defs>
    <linearGradient id="wood" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#F6E4BA"/>
      <stop offset="1" stop-color="#E2C68A"/>
    </linearGradient>
  </defs>
  <path d="M 22.5,3.5 L 33.6,8.6 L 36.4,41 L 8.6,41 L 11.4,8.6 Z" fill="url(#wood)" stroke="#000" stroke-width="1.5" stroke-linejoin="round"/>
  <path fill="{ink}" d="{outline(font, character, 22.5, 25, 19)}"/>
</svg>
""")


def xiangqi(font):
    for name, title, character in XIANGQI:
        ink = "#8a2626" if name.startswith("xiangqi-red") else "#1a1a1a"
        write(name, f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 45 45">
  <title>{title}</title>
  {NOTE}
  <defs>
    <radialGradient id="face" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#FBF3E2"/>
      <stop offset="1" stop-color="#E6D3AE"/>
    </radialGradient>
  </defs>
  <circle cx="22.5" cy="22.5" r="20" fill="url(#face)" stroke="#000" stroke-width="1.5"/>
  <circle cx="22.5" cy="22.5" r="16.5" fill="none" stroke="{ink}" stroke-width="1"/>
  <path fill="{ink}" d="{outline(font, character, 22.5, 22.5, 21)}"/>
</svg>
""")


def main():
    faces = TTCollection(FONT)
    shogi(faces.fonts[FACES["JP"]])
    xiangqi(faces.fonts[FACES["TC"]])


if __name__ == "__main__":
    main()
