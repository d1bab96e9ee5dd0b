#pragma once
// minizip (zlib's ZIP reader), opened the first time a package is read
// rather than with the program. Include this only where ZIP packages are
// read: it brings minizip's header, whose types the function table takes.

#include <unzip.h>

namespace quendral {

#define QUENDRAL_MINIZIP_FUNCTIONS(X) \
  X(unzOpen2_64)                      \
  X(unzClose)                         \
  X(unzGoToFirstFile)                 \
  X(unzGoToNextFile)                  \
  X(unzGetCurrentFileInfo64)          \
  X(unzGetFilePos64)                  \
  X(unzGoToFilePos64)                 \
  X(unzOpenCurrentFile)               \
  X(unzReadCurrentFile)               \
  X(unzCloseCurrentFile)

struct MinizipLibrary {
#define QUENDRAL_MINIZIP_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_MINIZIP_FUNCTIONS(QUENDRAL_MINIZIP_MEMBER)
#undef QUENDRAL_MINIZIP_MEMBER
};

// minizip's functions, loaded on the first call from any thread; nullptr
// when the library or one of its functions cannot be found.
const MinizipLibrary* minizip_library();

}  // namespace quendral
