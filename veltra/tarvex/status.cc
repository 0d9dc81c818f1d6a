// Status, its code names, predicates and makers.
#include "veltra/tarvex/status.h"

#include <ostream>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Builds status values from a code and an optional message, tests them by code and renders them as
// text. The maker functions all go through the Status constructor, which decides whether the
// message is kept. ToString joins the name found by CodeName with that message, and both the
// stream operator and LogRecord::AppendStatus print its result, so a status reads the same in a
// stream and in a log record.
const char* CodeName(StatusCode code) {
  switch (code) {
    case StatusCode::OK: return "OK";
    case StatusCode::CANCELLED: return "CANCELLED";
    case StatusCode::UNKNOWN: return "UNKNOWN";
    case StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
    case StatusCode::NOT_FOUND: return "NOT_FOUND";
    case StatusCode::ALREADY_EXISTS: return "ALREADY_EXISTS";
    case StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
    case StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
    case StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
    case StatusCode::ABORTED: return "ABORTED";
    case StatusCode::OUT_OF_RANGE: return "OUT_OF_RANGE";
    case StatusCode::UNIMPLEMENTED: return "UNIMPLEMENTED";
    case StatusCode::INTERNAL: return "INTERNAL";
    case StatusCode::UNAVAILABLE: return "UNAVAILABLE";
    case StatusCode::DATA_LOSS: return "DATA_LOSS";
    case StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
  }
  // Reached only by a value outside the listed enumerators, such as an integer cast to StatusCode.
  return "UNKNOWN";
}

}  // namespace

// An OK status drops any message passed to it, so success carries no text. A piece with null data
// leaves the message empty; otherwise the characters are copied, and the caller's buffer need not
// outlive the status.
Status::Status(StatusCode code, TextPiece message) : code_(code) {
  if (code != StatusCode::OK && message.data() != nullptr) message.CopyToString(&message_);
}

std::string Status::ToString() const {
  if (code_ == StatusCode::OK) return "OK";
  std::string text = CodeName(code_);
  // NOT_FOUND with message "no file" gives "NOT_FOUND:no file", with no space after the colon;
  // without a message the bare code name is returned.
  if (!message_.empty()) {
    text.push_back(':');
    text.append(message_);
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const Status& status) {
  // The text is written as one string, so a field width set on the stream pads the whole status
  // rather than just the code name.
  return out << status.ToString();
}

Status OkStatus() { return Status(); }

// These predicates compare the code alone; the message plays no part.
bool IsAborted(const Status& s) { return s.code() == StatusCode::ABORTED; }
bool IsAlreadyExists(const Status& s) { return s.code() == StatusCode::ALREADY_EXISTS; }
bool IsCancelled(const Status& s) { return s.code() == StatusCode::CANCELLED; }
bool IsDataLoss(const Status& s) { return s.code() == StatusCode::DATA_LOSS; }
bool IsDeadlineExceeded(const Status& s) { return s.code() == StatusCode::DEADLINE_EXCEEDED; }
bool IsFailedPrecondition(const Status& s) {
  return s.code() == StatusCode::FAILED_PRECONDITION;
}
bool IsInternal(const Status& s) { return s.code() == StatusCode::INTERNAL; }
bool IsInvalidArgument(const Status& s) { return s.code() == StatusCode::INVALID_ARGUMENT; }
bool IsNotFound(const Status& s) { return s.code() == StatusCode::NOT_FOUND; }
bool IsOutOfRange(const Status& s) { return s.code() == StatusCode::OUT_OF_RANGE; }
bool IsPermissionDenied(const Status& s) { return s.code() == StatusCode::PERMISSION_DENIED; }
bool IsResourceExhausted(const Status& s) { return s.code() == StatusCode::RESOURCE_EXHAUSTED; }
bool IsUnauthenticated(const Status& s) { return s.code() == StatusCode::UNAUTHENTICATED; }
bool IsUnavailable(const Status& s) { return s.code() == StatusCode::UNAVAILABLE; }
bool IsUnimplemented(const Status& s) { return s.code() == StatusCode::UNIMPLEMENTED; }
// Compares the stored value, not the printed name: a code outside the enumeration prints as
// "UNKNOWN" but does not match here.
bool IsUnknown(const Status& s) { return s.code() == StatusCode::UNKNOWN; }

// Each maker fixes the code and leaves the message to the constructor, so a piece with null data
// gives an error that has only its code.
Status AbortedError(TextPiece m) { return Status(StatusCode::ABORTED, m); }
Status AlreadyExistsError(TextPiece m) { return Status(StatusCode::ALREADY_EXISTS, m); }
Status CancelledError(TextPiece m) { return Status(StatusCode::CANCELLED, m); }
Status DataLossError(TextPiece m) { return Status(StatusCode::DATA_LOSS, m); }
Status DeadlineExceededError(TextPiece m) { return Status(StatusCode::DEADLINE_EXCEEDED, m); }
Status FailedPreconditionError(TextPiece m) {
  return Status(StatusCode::FAILED_PRECONDITION, m);
}
Status InternalError(TextPiece m) { return Status(StatusCode::INTERNAL, m); }
Status InvalidArgumentError(TextPiece m) { return Status(StatusCode::INVALID_ARGUMENT, m); }
Status NotFoundError(TextPiece m) { return Status(StatusCode::NOT_FOUND, m); }
Status OutOfRangeError(TextPiece m) { return Status(StatusCode::OUT_OF_RANGE, m); }
Status PermissionDeniedError(TextPiece m) { return Status(StatusCode::PERMISSION_DENIED, m); }
Status ResourceExhaustedError(TextPiece m) { return Status(StatusCode::RESOURCE_EXHAUSTED, m); }
Status UnauthenticatedError(TextPiece m) { return Status(StatusCode::UNAUTHENTICATED, m); }
Status UnavailableError(TextPiece m) { return Status(StatusCode::UNAVAILABLE, m); }
Status UnimplementedError(TextPiece m) { return Status(StatusCode::UNIMPLEMENTED, m); }
Status UnknownError(TextPiece m) { return Status(StatusCode::UNKNOWN, m); }

LogRecord& LogRecord::AppendStatus(const Status& status) {
  // An OK status is appended as "OK" rather than skipped. The temporary string lives until the
  // AppendString call has returned.
  return AppendString(status.ToString());
}

}  // namespace veltra::tarvex
