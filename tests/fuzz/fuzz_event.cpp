// fuzz_event — libFuzzer target: a whole event from a fuzzed parameter file and rainfall file.
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_harness::verdict("fuzz_event", fuzz_harness::eventCase(data, size));
}
