// Taking a run back when it is interrupted. SIGINT, SIGTERM and SIGHUP (a
// Ctrl-C, a build tool stopping its jobs, a closed terminal) do not end
// tvxgen where it stands, which could leave staged temporaries and kept
// files beside the outputs or a mix of new and old outputs: the handler only
// notes the signal (and wakes every wait for a plugin through a pipe). The
// run looks at the note at defined points (before a plugin starts, in every
// wait for it, before each output file is staged, before each rename),
// takes back what it did as a failed run does, and then ends with the
// signal's own status. This is tvxgen's one seam to the signals that stop a
// run (SIGPIPE, which a plugin that stops reading or a FIFO output's reader
// that ends raises, is held off where such writes run, sigpipe_blocked.h; the
// terminal's stop signals, which a plugin is started with ignored, stay with
// plugin_process.cc).
#ifndef TOOLS_TVXGEN_INTERRUPT_H_
#define TOOLS_TVXGEN_INTERRUPT_H_

#include <string>

namespace tvxgen {

// Catches SIGINT, SIGTERM and SIGHUP from now on. A signal that was ignored
// when tvxgen started (`nohup`, a background job) stays ignored.
void InstallInterruptHandlers();

// The first of those signals caught, or 0.
int InterruptSignal();

// A descriptor that turns readable once a signal is caught, to poll beside
// other descriptors; -1 before InstallInterruptHandlers.
int InterruptDescriptor();

// "interrupted by signal 15 (Terminated)".
std::string InterruptText(int signal);

// Ends the process as `signal` would have ended it: its default action,
// with the signal unblocked.
[[noreturn]] void EndWithSignal(int signal);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_INTERRUPT_H_
