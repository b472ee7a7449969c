// fuzz_reader — libFuzzer target: the block reader, the getters and the number conversions.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string fault = fuzz_harness::readerCase(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_reader: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
