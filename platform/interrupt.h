// Stops asked for from outside the run: SIGINT and SIGTERM. The handler only
// notes the signal (and gives the next one its default action, so a second
// Ctrl-C ends a run that does not reach a line of output); the file layer
// looks at the note at every line it writes and ends the run there, with the
// files taken back to their last whole block. The note stays for the rest of
// the run, so that elements running on other threads end too.
#pragma once

// Catch SIGINT and SIGTERM, and ignore SIGXFSZ so that a file-size limit is a
// write error with its message rather than the end of the process.
void catchStopSignals();
// The stop signal noted, to the first caller only (0 for the others and when none):
// the one that ends the run with its message.
int takeStopSignal();
// The stop signal noted (0 when none), for every caller.
int stopRequested();
// Forget a noted signal (a process that runs several runs, as the tests do).
void clearStopSignal();
// "SIGINT", "SIGTERM", or "a signal" for any other.
const char* signalName(int sig);
