#pragma once
// The owner of one part of the App. It holds the part through a pointer, so
// that app.h can name the part without including it; the App makes and
// releases its parts in app.cpp, where every part is complete.

namespace quendral {

template <class T>
class AppPart {
 public:
  explicit AppPart(T* part) : part_(part) {}
  ~AppPart() {
    static_assert(sizeof(T) > 0, "released only where the part is complete");
    delete part_;
  }
  AppPart(AppPart&& other) noexcept : part_(other.part_) { other.part_ = nullptr; }
  AppPart(const AppPart&) = delete;
  AppPart& operator=(const AppPart&) = delete;

  T& operator*() const { return *part_; }

 private:
  T* part_;
};

}  // namespace quendral
