// KeptValue — the last result of a function of floats that depends on its
// arguments alone, kept with the bits of those arguments (held by NodeWork for
// one call of INFILT: the step asks for some results again and again on the
// same arguments within an interval, such as the drive at the initial content
// at every node, the potential depth of the supply once more for the front's
// bracket, or the redistribution of a profile that every node of a plane
// still shares before the run-on sets them apart).
//
// The arguments are compared bit for bit, so a result found is exactly the
// one the function would give again (0 and -0 are different arguments). A
// caller keeps only results whose evaluation wrote nothing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// N float arguments, M float results.
template <std::size_t N, std::size_t M = 1>
class KeptValue {
 public:
  using Args = std::array<float, N>;
  using Results = std::array<float, M>;

  // The M results kept for args, or nullptr when they were kept for others or none.
  const float* find(const Args& args) const {
    if (!kept_) return nullptr;
    for (std::size_t i = 0; i < N; ++i)
      if (std::bit_cast<std::uint32_t>(args[i]) != bits_[i]) return nullptr;
    return results_.data();
  }

  void keep(const Args& args, const Results& results) {
    for (std::size_t i = 0; i < N; ++i) bits_[i] = std::bit_cast<std::uint32_t>(args[i]);
    results_ = results;
    kept_ = true;
  }

 private:
  std::array<std::uint32_t, N> bits_{};
  Results results_{};
  bool kept_ = false;
};
