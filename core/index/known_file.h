#pragma once
// What the search store knows of the files on disk, as the walk of the
// indexed folders compares it with what it finds: one compact array sorted
// by path (byte by byte), the paths kept one after another in one buffer, so
// that a store of a million files costs no allocation per file and the walk
// finds a folder's files by two searches and each file among them by one.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

struct KnownFile {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // -1: an archive to be listed again
  bool cloud = false;         // a cloud placeholder without its content
  bool seen = false;          // set by the walk on the files it meets
  bool operator==(const KnownFile&) const = default;
};

class KnownFiles {
  struct Slot {
    std::size_t offset = 0;
    std::size_t length = 0;
    KnownFile file;
  };

 public:
  // One known file as the iteration gives it.
  template <class File>
  struct EntryOf {
    std::string_view path;
    File& file;
  };

  // The files directly in one folder (and those further below it, which the
  // search passes over), found once per folder.
  class Folder {
   public:
    // The file called `name` in the folder; none when the store lacks it.
    KnownFile* find(std::string_view name) const;

   private:
    friend class KnownFiles;
    KnownFiles* files_ = nullptr;
    std::size_t prefix_ = 0;  // bytes of "folder/" before each name
    std::size_t begin_ = 0, end_ = 0;
  };

  template <class Files, class File>
  class IteratorOf {
   public:
    IteratorOf(Files* files, std::size_t at) : files_(files), at_(at) {}
    EntryOf<File> operator*() const {
      const Slot& slot = files_->slots_[at_];
      return EntryOf<File>{files_->path_of(slot), files_->slots_[at_].file};
    }
    IteratorOf& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const IteratorOf& other) const { return at_ == other.at_; }

   private:
    Files* files_;
    std::size_t at_;
  };
  using iterator = IteratorOf<KnownFiles, KnownFile>;
  using const_iterator = IteratorOf<const KnownFiles, const KnownFile>;

  KnownFiles() = default;
  // Files in any order; of two with one path the first is kept.
  KnownFiles(std::initializer_list<std::pair<std::string, KnownFile>> files);

  void reserve(std::size_t files) { slots_.reserve(files); }
  // Adds a file. Paths added in increasing order cost nothing more; any other
  // order is put right by `finish`, which must come before the first look-up.
  void add(std::string_view path, const KnownFile& file);
  void finish();

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }

  KnownFile* find(std::string_view path);
  const KnownFile* find(std::string_view path) const;
  std::size_t count(std::string_view path) const;
  // The file at `path`; throws std::out_of_range when there is none.
  const KnownFile& at(std::string_view path) const;

  // The files under `folder` written with its closing "/" (a path prefix
  // as the walk joins names to it).
  Folder folder(std::string_view folder_with_slash);

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, slots_.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, slots_.size()); }

 private:
  std::string_view path_of(const Slot& slot) const { return std::string_view(paths_).substr(slot.offset, slot.length); }
  std::size_t lower_bound(std::string_view path) const;
  // The slot of `path`, or size() when there is none.
  std::size_t index_of(std::string_view path) const;

  std::string paths_;
  std::vector<Slot> slots_;
  bool in_order_ = true;
};

}  // namespace quendral
