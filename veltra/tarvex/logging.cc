// Delivery of log records, the default and null handlers, and the closures.
#include "veltra/tarvex/logging.h"

#include <atomic>
#include <cstdio>

#include "veltra/tarvex/number_text.h"

namespace veltra::tarvex {
namespace {

// Never null: SetLogHandler() stores NullLogHandler in place of null, so Deliver() calls it
// without a test.
LogHandler current_log_handler = &DefaultLogHandler;
// A count and not a flag, so that scopes can nest. It is shared by all threads, so one scope
// quiets the whole process.
std::atomic<int32_t> quiet_counter{0};

// Indexed by level, so the order must match the LogLevel values.
const char* const kLevelNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

}  // namespace

// `text` must be a NUL-terminated string and not null.
LogRecord& LogRecord::AppendText(const char* text) {
  text_.append(text);
  return *this;
}

LogRecord& LogRecord::AppendString(const std::string& text) {
  text_.append(text);
  return *this;
}

LogRecord& LogRecord::AppendChar(char c) {
  text_.push_back(c);
  return *this;
}

// A piece without data adds nothing, whatever its size says.
LogRecord& LogRecord::AppendPiece(TextPiece piece) {
  if (piece.data() != nullptr) text_.append(piece.data(), piece.size());
  return *this;
}

LogRecord& LogRecord::AppendPointer(const void* pointer) {
  NumberText hex;
  FormatHexPiece(hex, reinterpret_cast<uintptr_t>(pointer), 1);
  return AppendPiece(hex.piece());
}

LogRecord& LogRecord::AppendInt32(int32_t value) {
  char buffer[kInt64RightBufferSize];
  // The digits are in the buffer before append() starts, since arguments are evaluated before the
  // call.
  text_.append(buffer, WriteInt32Digits(value, buffer));
  return *this;
}

LogRecord& LogRecord::AppendUInt32(uint32_t value) {
  char buffer[kInt64RightBufferSize];
  text_.append(buffer, WriteUInt32Digits(value, buffer));
  return *this;
}

LogRecord& LogRecord::AppendInt64(long value) {
  char buffer[kInt64RightBufferSize];
  text_.append(buffer, WriteInt64Digits(value, buffer));
  return *this;
}

LogRecord& LogRecord::AppendUInt64(unsigned long value) {
  char buffer[kInt64RightBufferSize];
  text_.append(buffer, WriteUInt64Digits(value, buffer));
  return *this;
}

LogRecord& LogRecord::AppendLongLong(long long value) { return AppendInt64(value); }

LogRecord& LogRecord::AppendULongLong(unsigned long long value) { return AppendUInt64(value); }

LogRecord& LogRecord::AppendDouble(double value) {
  char buffer[kDoubleShortestBufferSize];
  text_.append(FormatDoubleShortestInto(buffer, value));
  return *this;
}

// A FATAL record ignores quiet scopes and throws once the handler returns, even when
// NullLogHandler is set. Other levels are dropped while a QuietLogScope is alive.
void LogRecord::Deliver() {
  if (level_ == LOGLEVEL_FATAL) {
    current_log_handler(level_, file_, line_, text_);
    throw FatalException(file_, line_, text_);
  }
  if (quiet_counter.load(std::memory_order_acquire) > 0) return;
  current_log_handler(level_, file_, line_, text_);
}

void DeliverLogRecord(LogRecord& record) { record.Deliver(); }

void DefaultLogHandler(LogLevel level, const char* file, int32_t line,
                       const std::string& text) {
  if (level < 0) return;
  std::string composed = "[libtarvex ";
  composed.append(kLevelNames[level > LOGLEVEL_FATAL ? LOGLEVEL_FATAL : level]);
  composed.push_back(' ');
  composed.append(file);
  composed.push_back(':');
  char digits[kInt32RightBufferSize];
  composed.append(digits, WriteInt32Digits(line, digits));
  composed.append("] ");
  composed.append(text);
  // One C-string write: the text ends at its first NUL byte.
  std::fputs(composed.c_str(), stderr);
  // Gets the text out before Deliver() throws for a FATAL record.
  std::fflush(stderr);
}

void NullLogHandler(LogLevel, const char*, int32_t, const std::string&) {}

// Null turns logging off and is also what comes back for "off", so passing the returned value in
// again restores the earlier state.
LogHandler SetLogHandler(LogHandler handler) {
  LogHandler previous = current_log_handler;
  current_log_handler = handler != nullptr ? handler : &NullLogHandler;
  return previous == &NullLogHandler ? nullptr : previous;
}

QuietLogScope::QuietLogScope() { quiet_counter.fetch_add(1, std::memory_order_acq_rel); }
QuietLogScope::~QuietLogScope() { quiet_counter.fetch_sub(1, std::memory_order_acq_rel); }

FatalException::~FatalException() = default;
// The pointer leads into message_ and is valid only while the exception object lives.
const char* FatalException::what() const noexcept { return message_.c_str(); }

Closure::~Closure() = default;
FunctionClosure0::~FunctionClosure0() = default;

void FunctionClosure0::Run() {
  // Read both before the call: a self-deleting closure may be gone after it.
  const bool self_deleting = self_deleting_;
  Function function = function_;
  function();
  // Only for closures made with new; no member may be touched after this.
  if (self_deleting) delete this;
}

void NoOpFunction() {}

}  // namespace veltra::tarvex
