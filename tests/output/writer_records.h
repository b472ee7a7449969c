// The records the writers read and write, for the writer and summary tests:
// the channels in a temporary directory and a console on strings.
#pragma once

#include <sstream>
#include <string>

#include "common/run_config.h"
#include "common/settings.h"
#include "input/array_store.h"
#include "output/writer_state.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

struct WriterRecords {
  testing_support::TempDir dir;  // first, so it goes last: the channels close their files in it
  Channels files;
  std::istringstream in;
  std::ostringstream out;
  Console console;
  Services svc{files, console};
  WriterState w;
  GlobalSettings glob;
  RunConfig cfg;
  ElementContext elem;
  ArrayStore store;
  WriterRecords() {
    files.dir = dir.path;
    console.in = &in;
    console.out = &out;
  }
  std::string consoleText() const { return out.str(); }
};
