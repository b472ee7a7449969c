// Services: the file channels and the console of a run, the one record every
// part of the system may use (its fatal path, platform/fatal.h, writes to them).
#pragma once

#include "platform/channels.h"
#include "platform/console.h"

struct Services {
  Channels& files;
  Console& console;
};
