// Run: everything one run of the program owns. Every routine receives it by
// reference; there are no mutable globals, so a test can build any state it
// needs and two runs never share memory.
#pragma once

#include <array>

#include "common/run_config.h"
#include "common/settings.h"
#include "input/array_store.h"
#include "input/element_index.h"
#include "input/free_format.h"
#include "input/reader.h"
#include "microbes/microbial_record.h"
#include "output/event_totals.h"
#include "output/writer_state.h"
#include "plane/plane_state.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/services.h"
#include "rain/rain_gauges.h"
#include "sediment/sediment_state.h"
#include "soil/soil_state.h"

struct Run {
  Channels files;
  Console console;
  Services svc{files, console};      // the channels and the console, for every part of the system
  RunConfig cfg;
  GlobalSettings glob;
  ElementContext elem;
  MicrobialRecord mic;
  MicrobialRecords mic_records;      // the microbial parameter file, read before the first element
  FreeFormatInput mic_input;         // position in the microbial parameter file
  BlockText block;                   // the block read last by READER
  ElementIndex elements;             // the element blocks of the parameter file, scanned before the run
  ArrayStore store;
  RainGauges gauges;
  PlaneState plane;
  SoilState soil;
  WriterState writer;
  // Numbered tables are indexed as their entries are numbered, from 1; entry 0 is unused.
  std::array<float, 5> dt_record{};      // 1..4: smallest routing step of each quarter of the event [s]
  EventTotals event_totals;              // the totals of the event for the summary
  int threads = 1;                       // element threads (--threads): 1 runs the elements one after another
  SedimentSetting sediment;              // what every plane's sediment takes of the run (multipliers, water)
  // What the scan finds in the global block before the header is written.
  struct GlobalScan {
    bool temperature = false;  // it gives T
    bool english = false;      // its units are English
  } global_scan;
};
