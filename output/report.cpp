// The element table of the writer (WRITER fills a row for each element, WRTSUM
// reads them for the tabular summary).
#include <algorithm>

#include "output/writer_state.h"

ElementRow& elementRow(WriterState& w, int row) {
  std::vector<ElementRow>& t = w.element_table;
  std::size_t r = static_cast<std::size_t>(std::max(row, 0));
  if (t.size() <= r) t.resize(r + 1);
  return t[r];
}

const ElementRow& elementRow(const WriterState& w, int row) {
  static const ElementRow EMPTY;
  std::size_t r = static_cast<std::size_t>(std::max(row, 0));
  return r < w.element_table.size() ? w.element_table[r] : EMPTY;
}
