// The one block of a parameter file holding the given lines between its BEGIN
// PLANE line (line 1) and its END line, as READER reads it.
#pragma once

#include <string>

#include "input/reader.h"
#include "tests/support/test_support.h"

namespace testing_support {

inline BlockText oneBlock(const std::string& lines) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  writeFile(dir / "f.par", "BEGIN PLANE\n" + lines + "END\n");
  EXPECT_TRUE(openRead(ch, PAR_UNIT, "f.par"));
  BlockText block;
  std::string name;
  int status = -1;
  READER(ch, PAR_UNIT, block, name, 10, status);
  EXPECT_EQ(status, 0);
  return block;
}

}  // namespace testing_support
