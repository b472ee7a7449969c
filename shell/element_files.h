// The options of an element block the driver reads before the element runs
// (PR, FI), and the files they open: diagno.out for PR = 4, the hydrograph file
// named by FI for PR = 3 (called by the element loops of the driver).
#pragma once

#include "input/reader.h"
#include "platform/services.h"

struct Run;
struct ElementContext;

constexpr int BLOCK_NAME_WIDTH = 10;  // characters of a block name READER gives back

// An element's context at the start of its block: counters on, options off.
void startElement(ElementContext& e);
// PR of the block into e.print_option (0 when absent); a PR that is no number stops the run.
void readPrintOption(const BlockText& block, ElementContext& e, Services& svc);
// FI of a PR = 3 block into e.opt3_file_name; a PR = 3 block without it stops the run.
void readOption3Name(const BlockText& block, ElementContext& e, Services& svc);
// Open diagno.out unless it is open, and write its header for the element.
void openDiagnostics(Run& run);
// Open the PR = 3 file of the element unless it is the one open already.
void openOption3File(Run& run, const ElementContext& e);
