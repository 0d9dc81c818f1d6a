// Log records, the process-wide log handler and FatalException.
//
// Every diagnostic of the runtime is a LogRecord built on the reporting
// site's stack, filled with the append family and ended by DeliverLogRecord.
// A FATAL record throws FatalException after the handler has seen it, so a
// failed CHECK never returns to the code after it. The CHECK and LOG macros
// at the bottom are the only macros of the runtime's logging.
#ifndef VELTRA_TARVEX_LOGGING_H_
#define VELTRA_TARVEX_LOGGING_H_

#include <cstdint>
#include <exception>
#include <string>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

class Status;
class UInt128;

using LogLevel = int32_t;
inline constexpr LogLevel LOGLEVEL_INFO = 0;
inline constexpr LogLevel LOGLEVEL_WARNING = 1;
inline constexpr LogLevel LOGLEVEL_ERROR = 2;
inline constexpr LogLevel LOGLEVEL_FATAL = 3;

// One message being built. Lives for one statement on the site's stack and
// is never copied. `file` is not owned: it must outlive the record and any
// exception thrown from it (every site passes the literal "").
class LogRecord {
 public:
  LogRecord(LogLevel level, const char* file, int32_t line)
      : level_(level), file_(file), line_(line) {}
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  LogRecord& AppendText(const char* text);
  LogRecord& AppendString(const std::string& text);
  LogRecord& AppendPiece(TextPiece piece);
  LogRecord& AppendChar(char c);
  LogRecord& AppendPointer(const void* pointer);
  LogRecord& AppendInt32(int32_t value);
  LogRecord& AppendUInt32(uint32_t value);
  LogRecord& AppendInt64(long value);
  LogRecord& AppendUInt64(unsigned long value);
  LogRecord& AppendLongLong(long long value);
  LogRecord& AppendULongLong(unsigned long long value);
  LogRecord& AppendDouble(double value);
  // Status::ToString of the status (defined with Status).
  LogRecord& AppendStatus(const Status& status);
  // The decimal form of the value (defined with UInt128).
  LogRecord& AppendUInt128(const UInt128& value);

  // Hands the record to the current handler (unless muted by a
  // QuietLogScope and below FATAL). Throws FatalException for FATAL.
  void Deliver();

  LogLevel level() const { return level_; }
  const char* file() const { return file_; }
  int32_t line() const { return line_; }
  const std::string& text() const { return text_; }

 private:
  LogLevel level_;
  const char* file_;
  int32_t line_;
  std::string text_;
};

// Ends every log statement.
void DeliverLogRecord(LogRecord& record);

using LogHandler = void (*)(LogLevel level, const char* file, int32_t line,
                            const std::string& text);

// Writes "[libtarvex LEVEL file:line] text" to standard error, no newline
// added, then flushes. Negative levels write nothing.
void DefaultLogHandler(LogLevel level, const char* file, int32_t line,
                       const std::string& text);
void NullLogHandler(LogLevel level, const char* file, int32_t line,
                    const std::string& text);

// Installs `handler` (null installs NullLogHandler) and returns the previous
// one, or null when the previous one was NullLogHandler. Not thread-safe:
// install before starting other threads.
LogHandler SetLogHandler(LogHandler handler);

// Mutes INFO, WARNING and ERROR records while alive. Scopes nest.
class QuietLogScope {
 public:
  QuietLogScope();
  ~QuietLogScope();
  QuietLogScope(const QuietLogScope&) = delete;
  QuietLogScope& operator=(const QuietLogScope&) = delete;
};

// Thrown by every FATAL record. `file` is the record's pointer, not a copy.
class FatalException : public std::exception {
 public:
  FatalException(const char* file, int32_t line, const std::string& message)
      : file_(file), line_(line), message_(message) {}
  ~FatalException() override;
  const char* what() const noexcept override;

  const char* file() const { return file_; }
  int32_t line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  const char* file_;
  int32_t line_;
  std::string message_;
};

// A callback with no arguments and no result.
class Closure {
 public:
  Closure() = default;
  Closure(const Closure&) = delete;
  Closure& operator=(const Closure&) = delete;
  virtual ~Closure();
  virtual void Run() = 0;
};

// A Closure over a plain function; a self-deleting one deletes itself after
// its single run.
class FunctionClosure0 : public Closure {
 public:
  using Function = void (*)();
  FunctionClosure0(Function function, bool self_deleting)
      : function_(function), self_deleting_(self_deleting) {}
  ~FunctionClosure0() override;
  void Run() override;

 private:
  Function function_;
  bool self_deleting_;
};

void NoOpFunction();

namespace internal {

// Turns "finisher = record.Append...()" into a delivery, so that the CHECK
// and LOG macros can take a chain of appends after them.
struct LogFinisher {
  void operator=(LogRecord& record) { DeliverLogRecord(record); }
};

}  // namespace internal
}  // namespace veltra::tarvex

// TVX_LOG(ERROR).AppendText("...") logs at the site's own line;
// TVX_LOG_AT(ERROR, 123) logs with the line number a caller must print.
#define TVX_LOG_AT(LEVEL, LINE)                \
  ::veltra::tarvex::internal::LogFinisher() = \
      ::veltra::tarvex::LogRecord(::veltra::tarvex::LOGLEVEL_##LEVEL, "", LINE)
#define TVX_LOG(LEVEL) TVX_LOG_AT(LEVEL, __LINE__)

// TVX_CHECK(cond) fails with "CHECK failed: cond: " followed by any appends.
#define TVX_CHECK_AT(CONDITION, LINE)                      \
  if (__builtin_expect(static_cast<bool>(CONDITION), 1)) { \
  } else                                                   \
    TVX_LOG_AT(FATAL, LINE).AppendText("CHECK failed: " #CONDITION ": ")
#define TVX_CHECK(CONDITION) TVX_CHECK_AT(CONDITION, __LINE__)

#define TVX_CHECK_OP_AT(A, OP, B, LINE)                           \
  if (__builtin_expect(static_cast<bool>((A)OP(B)), 1)) {         \
  } else                                                          \
    TVX_LOG_AT(FATAL, LINE)                                       \
        .AppendText("CHECK failed: (" #A ") " #OP " (" #B "): ")
#define TVX_CHECK_EQ(A, B) TVX_CHECK_OP_AT(A, ==, B, __LINE__)
#define TVX_CHECK_NE(A, B) TVX_CHECK_OP_AT(A, !=, B, __LINE__)
#define TVX_CHECK_LT(A, B) TVX_CHECK_OP_AT(A, <, B, __LINE__)
#define TVX_CHECK_LE(A, B) TVX_CHECK_OP_AT(A, <=, B, __LINE__)
#define TVX_CHECK_GT(A, B) TVX_CHECK_OP_AT(A, >, B, __LINE__)
#define TVX_CHECK_GE(A, B) TVX_CHECK_OP_AT(A, >=, B, __LINE__)

#ifdef NDEBUG
#define TVX_DCHECK(CONDITION) \
  while (false) TVX_CHECK(CONDITION)
#else
#define TVX_DCHECK(CONDITION) TVX_CHECK(CONDITION)
#endif

#endif  // VELTRA_TARVEX_LOGGING_H_
