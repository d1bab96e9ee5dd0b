#pragma once
// The files a tree copy on the calling thread has written, told one by one
// to whoever counts them for the length of a scope, like the thread's stop
// flag: the file-operation job shows how far the copy of a folder has come.
// A thread without a counter tells nobody.

#include <functional>

namespace quendral {

// Called once for each file (or link) a tree copy has written.
using CopiedFileTeller = std::function<void()>;

class CopiedFilesCounting {
 public:
  explicit CopiedFilesCounting(CopiedFileTeller teller);
  ~CopiedFilesCounting();
  CopiedFilesCounting(const CopiedFilesCounting&) = delete;
  CopiedFilesCounting& operator=(const CopiedFilesCounting&) = delete;

 private:
  CopiedFileTeller previous_;
};

// Tells the calling thread's counter, if it has one, that a file was copied.
void tell_file_copied();

}  // namespace quendral
