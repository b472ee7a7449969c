// The options of an element block the driver reads before the element runs
// (PR, FI), the files they open (diagno.out for PR = 4, the hydrograph file
// named by FI for PR = 3), and the element's block of the output file (called
// by both element loops of the driver).
#pragma once

#include <set>

#include "input/element_index.h"
#include "input/reader.h"
#include "platform/services.h"

struct Run;
struct MicrobialRecord;
struct ElementContext;
struct ElementResult;
struct ArrayStore;

// The files an element's options ask for.
struct ElementFiles {
  bool diagnostics = false;  // diagno.out (PR = 4)
  bool option3 = false;      // the file FI names (PR = 3)
};

constexpr int BLOCK_NAME_WIDTH = 10;  // characters of a block name READER gives back

// An element's context at the start of its block: counters on, options off.
void startElement(ElementContext& e);
// The scan's entry of the number-th element block (from 1), the block's
// identity; a block the scan did not see (the file changed) stops the run.
const ElementEntry& scannedEntry(const Run& run, const BlockText& block, int number, Services& svc);
// PR of the block's entry into e (PR = 4 turns the diagnostics on and prints
// as PR = 2) and, for PR = 3, FI; files says what they ask for, as far as they
// were read. A PR that is no number, or a PR = 3 block without FI, stops the
// run (block: the block's words, for the message).
void readElementOptions(const BlockText& block, const ElementEntry& entry, ElementContext& e, ElementFiles& files,
                        Services& svc);
// Open the files of the element's options: diagno.out unless it is open (and
// its header for the element), the PR = 3 file unless it is the one open already.
void openElementFiles(Run& run, const ElementContext& e, const ElementFiles& files);
// The microbial record of the block-th element block (from 1), matched by its
// ID; the records are read, and checked against the blocks, when the first
// element asks. svc takes the messages (the element's console on --threads N).
const MicrobialRecord& elementMicrobialRecord(Run& run, Services& svc, int block);
// The element's block of the output file (WRITER on run.elem and the store
// that holds its series), its area into the event's, its outflow as the
// event's (the last element written is the event's outlet) and its smallest
// routing steps into the run's, both outputs flushed.
void writeElementBlock(Run& run, const ElementResult& result, ArrayStore& store);
// The IDs some block names as UP: the planes whose hand-off the element loops keep for the plane below.
std::set<int> upstreamIds(const ElementIndex& blocks);
// The values of the "RA" and "RO" series in the run's store of the element
// written before the next one (null: none) are let go unless a block takes its
// outflow (handed_down: upstreamIds); the outlet stays listed for the summary.
// The element loops call it as each element starts, so the store holds the
// series of the event's outlet (the last element written) to the end of the
// run, and besides only those of planes running or waiting for the plane below.
void releaseWrittenSeries(ArrayStore& store, Services& svc, const ElementEntry* written,
                          const std::set<int>& handed_down);
