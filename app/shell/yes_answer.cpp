/*
 * Reads a line byte by byte and accepts it only when one byte, found in yes_letters, remains after
 * trimming.
 */
#include "app/shell/yes_answer.h"

#include <string>

#include "core/base/trim.h"

namespace quendral {

bool answered_yes(std::FILE* in, std::string_view yes_letters) {
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
  const std::string_view answer = trim(line);
  return answer.size() == 1 && yes_letters.find(answer.front()) != std::string_view::npos;
}

}  // namespace quendral
