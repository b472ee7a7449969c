// The element table of the writer (rows created as the run reaches them).
#include <algorithm>

#include "format/format.h"
#include "output/writer_state.h"
#include "shell/run_context.h"

ElementRow& elementRow(Run& run, int row) {
  std::vector<ElementRow>& t = run.writer.element_table;
  std::size_t r = static_cast<std::size_t>(std::max(row, 0));
  if (t.size() <= r) t.resize(r + 1);
  return t[r];
}
