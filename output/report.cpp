// WRTREP and the element table (called by the plane and the soil model while an element runs).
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

void WRTREP(Run& run, int id, int mode, std::string_view label, float amount, float peak_t, float vol_in,
            float area_in, const int* handles, int /*code*/, int slot, float extra) {
  WriterState& w = run.writer;
  const float dpl = run.glob.depth_per_length;
  if (mode > 0) {
    ElementReport& r = w.report;
    run.elem.element_id = id;
    r.rep_label = padded(label, 20);
    r.peak_q = amount;
    r.peak_time = peak_t;
    r.inflow_vol = vol_in;
    r.rep_area = area_in;
    r.rate_factor = area_in > 0.0f ? dpl * 3600.0f / area_in : 0.0f;
    r.out_handles.fill(0);
    for (int k = 0; k < mode && k < static_cast<int>(r.out_handles.size()); ++k)
      r.out_handles[static_cast<std::size_t>(k)] = handles[k];
    r.rain_handle = slot;
    r.rain_peak_rate = r.rate_factor * extra;
  } else if (mode == 0) {
    w.pending.sat_depth = dpl * amount;
    w.pending.sat_time = extra / 60.0f;
    w.pending.sat_pending = true;
  } else {
    w.pending.lower_depth = dpl * amount;
    w.pending.lower_pending = true;
  }
}
