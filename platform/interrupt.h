// Stops asked for from outside the run: SIGINT and SIGTERM. The handler only
// notes the signal (and gives the next one its default action, so a second
// Ctrl-C ends a run that does not reach a line of output); the file layer
// looks at the note at every line it writes and ends the run there, with all
// output written so far kept.
#pragma once

// Catch SIGINT and SIGTERM, and ignore SIGXFSZ so that a file-size limit is a
// write error with its message rather than the end of the process.
void catchStopSignals();
// The stop signal noted since the last call (0 when none); the note is cleared.
int takeStopSignal();
// "SIGINT", "SIGTERM", or "a signal" for any other.
const char* signalName(int sig);
