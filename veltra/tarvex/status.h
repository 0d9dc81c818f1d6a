// Status: a result object of a canonical code and a message.
#ifndef VELTRA_TARVEX_STATUS_H_
#define VELTRA_TARVEX_STATUS_H_

#include <cstdint>
#include <iosfwd>
#include <string>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

// Reports the outcome of an operation as a value made of one code and one message. OK, the zero
// value, is the single success code and ok() is a plain comparison with it, so code() and
// message() matter once ok() is false. A built Status changes only by assignment from another, as
// its fields are private and its accessors const. The free functions share the type: the tests
// take a finished Status, the error functions take a text and return one.
enum class StatusCode : int32_t {
  OK = 0,
  CANCELLED = 1,
  UNKNOWN = 2,
  INVALID_ARGUMENT = 3,
  DEADLINE_EXCEEDED = 4,
  NOT_FOUND = 5,
  ALREADY_EXISTS = 6,
  PERMISSION_DENIED = 7,
  RESOURCE_EXHAUSTED = 8,
  FAILED_PRECONDITION = 9,
  ABORTED = 10,
  OUT_OF_RANGE = 11,
  UNIMPLEMENTED = 12,
  INTERNAL = 13,
  UNAVAILABLE = 14,
  DATA_LOSS = 15,
  UNAUTHENTICATED = 16,
};

class Status {
 public:
  Status() : code_(StatusCode::OK) {}
  // The message is kept only for codes other than OK.
  Status(StatusCode code, TextPiece message);
  // Declaring the copy operations suppresses the implicit moves, so std::move on a Status still
  // copies the message string.
  Status(const Status&) = default;
  Status& operator=(const Status&) = default;

  bool ok() const { return code_ == StatusCode::OK; }
  StatusCode code() const { return code_; }
  // The reference is to this object's own string, so the text of a temporary Status must be copied
  // to outlive it.
  const std::string& message() const { return message_; }

  // "OK" for OK; otherwise the code's name, and ":" and the message when
  // there is one. Codes without a name print as "UNKNOWN".
  std::string ToString() const;

  // The text counts too: two NOT_FOUND results with different messages are unequal. Compare code()
  // to match the kind of failure alone.
  bool operator==(const Status& other) const {
    return code_ == other.code_ && message_ == other.message_;
  }
  bool operator!=(const Status& other) const { return !(*this == other); }

 private:
  StatusCode code_;
  std::string message_;
};

std::ostream& operator<<(std::ostream& out, const Status& status);

Status OkStatus();

bool IsAborted(const Status& status);
bool IsAlreadyExists(const Status& status);
bool IsCancelled(const Status& status);
bool IsDataLoss(const Status& status);
bool IsDeadlineExceeded(const Status& status);
bool IsFailedPrecondition(const Status& status);
bool IsInternal(const Status& status);
bool IsInvalidArgument(const Status& status);
bool IsNotFound(const Status& status);
bool IsOutOfRange(const Status& status);
bool IsPermissionDenied(const Status& status);
bool IsResourceExhausted(const Status& status);
bool IsUnauthenticated(const Status& status);
bool IsUnavailable(const Status& status);
bool IsUnimplemented(const Status& status);
bool IsUnknown(const Status& status);

Status AbortedError(TextPiece message);
Status AlreadyExistsError(TextPiece message);
Status CancelledError(TextPiece message);
Status DataLossError(TextPiece message);
Status DeadlineExceededError(TextPiece message);
Status FailedPreconditionError(TextPiece message);
Status InternalError(TextPiece message);
Status InvalidArgumentError(TextPiece message);
Status NotFoundError(TextPiece message);
Status OutOfRangeError(TextPiece message);
Status PermissionDeniedError(TextPiece message);
Status ResourceExhaustedError(TextPiece message);
Status UnauthenticatedError(TextPiece message);
Status UnavailableError(TextPiece message);
Status UnimplementedError(TextPiece message);
Status UnknownError(TextPiece message);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_STATUS_H_
