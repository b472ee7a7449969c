// KeptValue — the last value of a function of floats that depends on its
// arguments alone, kept with the bits of those arguments (held by NodeWork for
// one call of INFILT: the step asks for some values again and again on the
// same arguments within an interval, such as the drive at the initial content
// at every node, or the potential depth of the supply once more for the
// front's bracket).
//
// The arguments are compared bit for bit, so a value found is exactly the one
// the function would give again (0 and -0 are different arguments). A caller
// keeps only values whose evaluation writes nothing and stops nothing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

template <std::size_t N>
class KeptValue {
 public:
  using Args = std::array<float, N>;

  // The value kept for args, or nullptr when it was kept for others or none.
  const float* find(const Args& args) const {
    if (!kept_) return nullptr;
    for (std::size_t i = 0; i < N; ++i)
      if (std::bit_cast<std::uint32_t>(args[i]) != bits_[i]) return nullptr;
    return &value_;
  }

  void keep(const Args& args, float value) {
    for (std::size_t i = 0; i < N; ++i) bits_[i] = std::bit_cast<std::uint32_t>(args[i]);
    value_ = value;
    kept_ = true;
  }

 private:
  std::array<std::uint32_t, N> bits_{};
  float value_ = 0.0f;
  bool kept_ = false;
};
