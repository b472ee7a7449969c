// Array store (called by the driver, PLANE and the writers).
#include "input/array_store.h"

#include "shell/run_context.h"

void CLERK(Run& /*run*/, int /*nlast*/) {}
void CLKNEW(Run& /*run*/, int /*tag*/, std::string_view /*name*/, int& handle) { handle = 0; }
void CLKREL(Run& /*run*/, int /*tag*/, std::string_view /*name*/, int& /*handle*/, int& status) { status = 1; }
void CLKPUT(Run& /*run*/, int /*handle*/, int /*k*/, float /*value*/) {}
void CLKGET(Run& /*run*/, int /*handle*/, int /*k*/, float& value) { value = 0.0f; }
void CLKLST(Run& /*run*/, int /*tag*/, int& count, std::vector<int>& list) {
  count = 0;
  list.clear();
}
void STORA(Run& /*run*/, int /*id*/, float /*value*/) {}
void GETA(Run& /*run*/, int /*id*/, float& value) { value = 0.0f; }
