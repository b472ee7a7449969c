// WRITER (element output) and WRTSUM (event summary).
#pragma once

#include <array>

#include "common/run_config.h"
#include "common/settings.h"
#include "input/array_store.h"
#include "output/event_totals.h"
#include "output/writer_state.h"
#include "plane/element_result.h"
#include "platform/services.h"
#include "soil/soil_report.h"

// The sediment budget of an element block, after its water balance: the
// budget of all classes with its error, and the yield of each class.
void sedimentBudget(const WriterState& w, Services& svc, const ElementResult& res, const GlobalSettings& glob);
// A sediment mass [mass] per area [length^2] in tonnes per hectare (t/ha) or
// short tons per acre (ton/ac); 0 without an area.
float yieldPerArea(double mass, float area, const GlobalSettings& glob);

// Write the block of the element just run from the plane's result and its
// soil's report: its row of the element table, its block in the output file
// and, by its print option, its hydrograph table read from the store's outflow
// and rainfall series; channel is the print-option-3 file's.
void WRITER(WriterState& w, const ElementResult& result, const SoilReport& soil, const ElementContext& elem,
            const GlobalSettings& glob, const RunConfig& cfg, ArrayStore& store, Services& svc, int channel);
// Write the event summary at the end of the parameter file. dt_record holds
// the smallest routing step of each quarter of the event in entries 1..4 [s];
// without the Courant control they are sorted in place, and turned into minutes
// when the smallest is below the time step.
void WRTSUM(const WriterState& w, const EventTotals& event_totals, std::array<float, 5>& dt_record,
            const ElementContext& elem, const GlobalSettings& glob, const RunConfig& cfg, const ArrayStore& store,
            Services& svc);
