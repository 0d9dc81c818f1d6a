// Runs a plugin program: the request goes to its standard input while its
// standard output is read back, so neither side can block on a full pipe.
// The plugin runs in a process group of its own, which tvxgen ends whole
// when it stops the plugin, and every wait for it (to take the request, to
// answer, to exit) ends when tvxgen is interrupted (interrupt.h). This is
// tvxgen's one seam to the operating system's processes.
#ifndef TOOLS_TVXGEN_PLUGIN_PROCESS_H_
#define TOOLS_TVXGEN_PLUGIN_PROCESS_H_

#include <cstddef>
#include <string>

namespace tvxgen {

// Runs `program` (a path used as given: no shell, no search, no arguments)
// with `input` on its standard input; its standard error is tvxgen's. On
// success `output` holds everything the program wrote to standard output
// and the program exited with status 0. The output is read until its pipe
// ends or, once the program has exited, until nothing more comes for a fifth
// of a second (at most two seconds after the exit): a process the program
// left running with the pipe open (in a session of its own) is not waited
// for. Otherwise false, with the cause in
// `error`: the program could not be started, exited with another status,
// was killed by a signal, or wrote more than `max_output` bytes, or tvxgen
// was interrupted (interrupt.h) before the program started or before it
// exited. When tvxgen stops the program (a response too large, a failed
// read, an interrupt), the program and every process of its group are
// killed and the program is reaped before this returns. Processes of the
// group that outlive a program that exited by itself are left alone.
[[nodiscard]] bool RunPluginProcess(const std::string& program, const std::string& input,
                                    size_t max_output, std::string* output, std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_PROCESS_H_
