/*
 * Builds two data files into the program's read-only data and hands each out as a view of its
 * bytes, without copying or opening anything at run time.
 */
#include "core/chess/embedded_data.h"

// The files are taken in whole by the assembler; each is followed by its
// end label, so its length is known without a terminator.
#define QUENDRAL_CHESS_EMBED(symbol, file)                                   \
  __asm__(".section .rodata\n"                                               \
          ".global " #symbol "_begin\n"                                      \
          ".hidden " #symbol "_begin\n"                                      \
          #symbol "_begin:\n"                                                \
          ".incbin \"" QUENDRAL_CHESS_DATA_DIR "/" file "\"\n"               \
          ".global " #symbol "_end\n"                                        \
          ".hidden " #symbol "_end\n"                                        \
          #symbol "_end:\n"                                                  \
          ".previous\n");                                                    \
  extern "C" const char symbol##_begin[];                                    \
  extern "C" const char symbol##_end[];

// The symbol names become global labels, so each use needs its own. The assembler opens the file,
// so a build that follows only #include lines will not notice when it changes.
QUENDRAL_CHESS_EMBED(quendral_polyglot_random, "polyglot-random64.txt")
QUENDRAL_CHESS_EMBED(quendral_eco_openings, "eco-openings.tsv")

namespace quendral::chess {

// The view stays valid for the whole run. No zero byte is added at its end, so readers must go by
// its length.
std::string_view polyglot_random_text() {
  return {quendral_polyglot_random_begin,
          static_cast<std::size_t>(quendral_polyglot_random_end - quendral_polyglot_random_begin)};
}

std::string_view eco_openings_text() {
  return {quendral_eco_openings_begin, static_cast<std::size_t>(quendral_eco_openings_end - quendral_eco_openings_begin)};
}

}  // namespace quendral::chess
