#pragma once
// The file a name index reads in place (index_region.h), as it stood when
// it was mapped. The program never changes index.bin where it lies (every
// save replaces it whole), but a hand can: a file cut from outside leaves
// the mapped pages past its new end faulting (SIGBUS) on their next read,
// and one written over in place shows the pages nobody wrote to as the new
// bytes. A reader asks here first; a size or modification time that moved
// tells it not to read the mapping.

#include <sys/types.h>

#include <ctime>
#include <memory>

namespace quendral {

class MappedFileStamp {
 public:
  // No file: nothing read in place.
  MappedFileStamp() = default;

  // The open file `fd` as it is now, through a descriptor of its own; none
  // when that cannot be had.
  static MappedFileStamp of(int fd);

  bool held() const { return file_ != nullptr; }
  // Whether the file still has the size and modification time it had; true
  // when none is held.
  bool unchanged() const;

 private:
  struct File;
  std::shared_ptr<const File> file_;
};

}  // namespace quendral
