// sorvan2 — one storm event on a set of hillslope planes, run in the current directory.
#include <iostream>
#include <memory>

#include "shell/run_context.h"
#include "shell/s2shell.h"

int main() {
  std::ios::sync_with_stdio(false);
  auto run = std::make_unique<Run>();
  return RUN_SORVAN2(*run);
}
