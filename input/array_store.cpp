// Array store (called by the driver, PLANE and the writers).
#include "input/array_store.h"

#include "shell/run_context.h"

void CLERK(Run& /*run*/, int /*nlast*/) {}
