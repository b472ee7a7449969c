// Rain rates beyond any rain measured: a gauge's value most likely typed in
// other units, or a depth where an intensity was meant.
#pragma once

#include "common/settings.h"
#include "input/reader.h"
#include "platform/services.h"
#include "rain/rain_gauges.h"

// Warns of the first interval of gauge ig (its points already in the store as
// cumulative depths) whose rate passes the most rain ever measured; the run goes on.
void warnImplausibleRates(const RainGauges& g, int ig, const BlockText& block, bool depth_form,
                          const GlobalSettings& glob, Services& svc);
