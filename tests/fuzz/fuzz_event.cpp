// fuzz_event — libFuzzer target: a whole event from a fuzzed parameter file and rainfall file.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string fault = fuzz_harness::eventCase(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_event: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
