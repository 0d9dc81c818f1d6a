// Outputs that are no files: an output path naming a character device
// (`/dev/null`, a terminal), a FIFO, or a symbolic link to one (such as
// `/proc/self/fd/1` on a pipe) is written through, as `cat > path` would
// write it; it is never renamed over, which would leave a regular file in
// the device's or FIFO's place. Such a write cannot be taken back, so
// output_set.h makes these writes after every other output is in place. A
// FIFO is written only when a process has it open for reading when tvxgen
// comes to it: tvxgen does not wait for a reader, and refuses the run before
// it changes anything instead. A reader that is slow, or stops reading,
// holds the write up as it would hold `cat` up; an interrupt ends the wait.
#ifndef TOOLS_TVXGEN_OUTPUT_STREAM_H_
#define TOOLS_TVXGEN_OUTPUT_STREAM_H_

#include <functional>
#include <string>

namespace tvxgen {

// What `path` names when it is to be written through: kFile for a regular
// file (or a link to one), a folder or nothing (the usual rename applies),
// kStream for a character device or a FIFO (or a link to one), and kRefused
// for a block device (a disk, which no generated file is meant to overwrite)
// and a socket, which no open can write (`why` then completes "it ...").
enum class OutputKind { kFile, kStream, kRefused };
OutputKind OutputKindOf(const std::string& path, std::string* why);

// Opens the stream at `path` for writing, without blocking (a FIFO without
// a reader fails at once). -1, with `why` completing "it ...", when it
// cannot.
int OpenOutputStream(const std::string& path, std::string* why);

// Writes `contents` to the stream `fd` opened by OpenOutputStream, waiting
// while it is full; `interrupted` is asked after each wait and ends it when
// it gives a signal (then `*signal` is set). `*written` counts the bytes
// that went. False, with `why` completing "it ...", when the write fails or
// is interrupted.
bool WriteToStream(int fd, const std::string& contents, const std::function<int()>& interrupted,
                   size_t* written, int* signal, std::string* why);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTPUT_STREAM_H_
