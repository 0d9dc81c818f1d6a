/*
 * Renders descriptor bytes as text, snapshots a folder, and runs tvxgen or a privilege check in a
 * forked child. The dump walks the wire format and carries a record kind through its recursion,
 * which decides whether a length-delimited payload is printed as text or opened as a nested
 * record. A tvxgen child sends its error text through a pipe and its outcome through the wait
 * status, so the parent drains the pipe first and reaps the child afterwards.
 */
#include "tests/tools/tvxgen/test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "tools/tvxgen/command_line.h"
#include "tools/tvxgen/interrupt.h"

namespace tvxgen {

namespace {

enum Record {
  kNone,
  kFile,
  kMessage,
  kField,
  kEnum,
  kEnumValue,
  kRange,
  kOptions,
  kOneof,
  kService,
  kMethod,
  kUninterpreted,
  kNamePart,
};

// Tells Dump how to treat a length-delimited field: kNone means quoted text, anything else a
// nested record. In kFile, number 4 is a kMessage, and number 2 inside that is a kField, so the
// text reads 4:{2:{...}}. Kinds without a case, such as kNamePart, hold no further records.
Record SubRecord(Record parent, uint64_t number) {
  switch (parent) {
    case kFile:
      if (number == 4) return kMessage;
      if (number == 5) return kEnum;
      if (number == 6) return kService;
      if (number == 7) return kField;
      if (number == 8) return kOptions;
      return kNone;
    case kMessage:
      if (number == 2 || number == 6) return kField;
      if (number == 3) return kMessage;
      if (number == 4) return kEnum;
      if (number == 5 || number == 9) return kRange;
      if (number == 7) return kOptions;
      if (number == 8) return kOneof;
      return kNone;
    case kField:
      return number == 8 ? kOptions : kNone;
    case kEnum:
      if (number == 2) return kEnumValue;
      if (number == 3) return kOptions;
      if (number == 4) return kRange;
      return kNone;
    case kEnumValue:
      return number == 3 ? kOptions : kNone;
    case kService:
      if (number == 2) return kMethod;
      return number == 3 ? kOptions : kNone;
    case kMethod:
      return number == 4 ? kOptions : kNone;
    case kRange:  // options only in an extension range
    case kOneof:
      return number == (parent == kRange ? 3u : 2u) ? kOptions : kNone;
    case kOptions:
      return number == 999 ? kUninterpreted : kNone;
    case kUninterpreted:
      return number == 2 ? kNamePart : kNone;
    default:
      return kNone;
  }
}

// Adds seven bits per byte, lowest group first: 0x96 0x01 is 22 + (1 << 7) = 150. Fails when the
// bytes run out or the tenth byte still has its continuation bit; *pos has moved past the bytes
// read even then.
bool ReadVarint(const std::string& bytes, size_t* pos, uint64_t* value) {
  *value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (*pos >= bytes.size()) return false;
    uint8_t b = static_cast<uint8_t>(bytes[(*pos)++]);
    *value |= static_cast<uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Malformed input ends the text with a marker after whatever was read before it. A marker from a
// nested record stays inside its braces, and the outer record carries on behind it.
std::string Dump(const std::string& bytes, Record record) {
  std::string out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    uint64_t tag;
    if (!ReadVarint(bytes, &pos, &tag)) return out + " <bad tag>";
    if (!out.empty()) out += " ";
    uint64_t number = tag >> 3;
    out += std::to_string(number) + ":";
    if ((tag & 7) == 0) {
      uint64_t value;
      if (!ReadVarint(bytes, &pos, &value)) return out + "<bad varint>";
      // Negative numbers travel as 64-bit two's complement, so the signed cast prints -1 and not
      // 18446744073709551615.
      out += std::to_string(static_cast<int64_t>(value));
    } else if ((tag & 7) == 2) {
      uint64_t length;
      // Compares with the bytes left, because pos + length could wrap around for a huge length.
      if (!ReadVarint(bytes, &pos, &length) || length > bytes.size() - pos) {
        return out + "<bad length>";
      }
      std::string payload = bytes.substr(pos, length);
      pos += length;
      Record sub = SubRecord(record, number);
      out += sub == kNone ? "\"" + payload + "\"" : "{" + Dump(payload, sub) + "}";
    } else {
      return out + "<unexpected wire type>";
    }
  }
  return out;
}

}  // namespace

std::string DumpDescription(const std::string& bytes) { return Dump(bytes, kFile); }

std::map<std::string, PathState> DiskState(const std::filesystem::path& root) {
  std::map<std::string, PathState> disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    PathState state;
    struct stat info;
    // lstat does not follow links, so a symbolic link gets the same empty state as a folder, even
    // when it points to a regular file.
    if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      state.contents = bytes.str();
      state.inode = info.st_ino;
      state.mtime_ns = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    }
    disk[std::filesystem::relative(entry.path(), root).string()] = state;
  }
  return disk;
}

int RunTvxgenInChild(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::function<void()>& before, const std::function<void(pid_t)>& during,
                     std::string* err) {
  int pipe_fds[2];
  // Close-on-exec: a plugin the child starts, or what that plugin leaves
  // running, must not hold the pipe open after the child is done.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The folder is entered before the callback runs, so a callback that gives up root does not
    // affect this step.
    if (chdir(folder.c_str()) != 0) _exit(120);
    before();
    InstallInterruptHandlers();
    PoolJudge judge;
    std::ostringstream text;
    const int status = RunTvxgen(args, text, &judge);
    const std::string bytes = text.str();
    // The text goes into the pipe before any signal is acted on, since a child that has ended can
    // no longer send it.
    if (write(pipe_fds[1], bytes.data(), bytes.size()) < 0) _exit(121);
    if (const int signal = InterruptSignal()) EndWithSignal(signal);
    _exit(status);
  }
  // While this process holds a write end, the read loop below would never see end of file. After a
  // failed fork this closes the last one, so the loop ends at once and -1 is returned.
  close(pipe_fds[1]);
  if (child > 0) during(child);
  err->clear();
  char buffer[4096];
  // Reads to end of file before waitpid: a child with more text than the pipe holds blocks in
  // write, and would never exit if it were waited for first.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) err->append(buffer, n);
  close(pipe_fds[0]);
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

void BecomeUnprivileged() {
  if (geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  // Groups and group id go first, because after setuid the process no longer has the right to
  // change them.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(123);
}

// Tries the change in a throwaway child, as a process that has given up root this way cannot take
// it back. Status 123 from BecomeUnprivileged, death by a signal or a failed fork all give false.
bool CanRunUnprivileged() {
  const pid_t child = fork();
  if (child == 0) {
    BecomeUnprivileged();
    _exit(0);
  }
  int status = -1;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace tvxgen
