// The microbial output file of an element: writeMicrobialHeader opens its block
// (called by the driver before PLANE), writeMicrobialRow adds one row (called
// by PLANE at the end of every time step).
#include <string>

#include "format/format.h"
#include "microbes/transport.h"
#include "platform/channels.h"

void writeMicrobialHeader(Services& svc, const MicrobialRecord& mic, int unit_system) {
  writeLine(svc.files, MIC_OUT_UNIT, "");
  writeLine(svc.files, MIC_OUT_UNIT, "Plane Element" + fmtI(mic.element_id, 3));
  writeLine(svc.files, MIC_OUT_UNIT, " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total");
  // the runoff depth is the volume times 1000 over the area: mm in a metric
  // run, thousandths of a foot in an English one
  writeLine(svc.files, MIC_OUT_UNIT,
            unit_system == 1 ? " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)"
                             : " (min)     (ft^3)  (0.001 ft)    (MCU/ml)      (MCU/ml)       (MCU)");
}

void writeMicrobialRow(Services& svc, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total) {
  std::string line;
  line.reserve(72);
  putF(line, time_min, 6, 1);
  putF(line, runoff_volume, 12, 5);
  putF(line, runoff_depth, 12, 5);
  putG(line, c_in_ml, 14, 6);
  putG(line, c_out_ml, 14, 6);
  putG(line, load_total, 14, 6);
  writeLine(svc.files, MIC_OUT_UNIT, line);
}
