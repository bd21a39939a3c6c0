// One reference on a host interface, given back when the holder goes.
#pragma once

#include <utility>

#include "VEXBaseUnknown.h"

namespace lucompat_capture {

template <class T>
class Held {
 public:
  Held() = default;
  /// Takes over the reference `p` carries (does not AddRef).
  explicit Held(T* p) : _p(p) {}
  Held(Held&& other) noexcept : _p(std::exchange(other._p, nullptr)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      Reset();
      _p = std::exchange(other._p, nullptr);
    }
    return *this;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  /// Releases the held reference.
  ~Held() { Reset(); }

  T* get() const { return _p; }
  T* operator->() const { return _p; }
  explicit operator bool() const { return _p != nullptr; }
  /// Hands the reference over to the caller; the holder is empty afterwards.
  T* Take() { return std::exchange(_p, nullptr); }
  /// Releases the held reference, if any.
  void Reset() {
    if (_p) std::exchange(_p, nullptr)->Release();
  }

 private:
  T* _p = nullptr;
};

}  // namespace lucompat_capture
