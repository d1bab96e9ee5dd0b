#pragma once
// What the stand-in model server of the fuzz targets answers to every
// request: one status and one body.

#include <string>

namespace quendral {

struct ServerAnswerStub {
  long status = 200;
  std::string body;
};

ServerAnswerStub& server_answer_stub();

}  // namespace quendral
