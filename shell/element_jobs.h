// The element loop on a pool of threads (--threads N above 1). Elements whose
// upstream planes are done run at once; every file, console line and summary
// is the one the elements give run one after another:
//  - the driver reads the blocks, their options and microbial records in file
//    order, and learns from ID and UP which plane takes which one's outflow;
//  - each element runs on states and an array store of its own (its upstream
//    plane's series and area handed to it) and writes into held channels;
//  - in file order, each element's files are opened, its held lines written,
//    its store operations carried out on the run's store and its block written
//    by WRITER. A fatal fault stops the run there, with the message the
//    element gave, and nothing of the later elements is written.
#pragma once

struct Run;

// Run the element blocks of the parameter file on the given number of threads;
// false, with nothing read, when the system gives no thread.
bool runElementsAtOnce(Run& run, int threads);
