#pragma once
// A place provider registered for the length of one test. A test's stand-in
// for one of the program's providers says an order just below the one it
// stands in for, so that it is asked first.

#include <memory>

#include "core/places/place_registry.h"

namespace quendral::testing {

class ScopedPlaceProvider {
 public:
  explicit ScopedPlaceProvider(std::shared_ptr<const PlaceProvider> provider) : provider_(std::move(provider)) {
    add_place_provider(provider_);
  }
  ~ScopedPlaceProvider() { remove_place_provider(provider_); }
  ScopedPlaceProvider(const ScopedPlaceProvider&) = delete;
  ScopedPlaceProvider& operator=(const ScopedPlaceProvider&) = delete;

 private:
  std::shared_ptr<const PlaceProvider> provider_;
};

}  // namespace quendral::testing
