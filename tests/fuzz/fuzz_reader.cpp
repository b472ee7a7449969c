// fuzz_reader — libFuzzer target: the block reader, the getters and the number conversions.
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_harness::verdict("fuzz_reader", fuzz_harness::readerCase(data, size));
}
