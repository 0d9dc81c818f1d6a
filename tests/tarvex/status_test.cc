// Status texts, equality, predicates and makers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "veltra/tarvex/status.h"

namespace veltra::tarvex {
namespace {

TEST(StatusTest, ToStringAndEquality) {
  EXPECT_EQ(Status(StatusCode::NOT_FOUND, "x").ToString(), "NOT_FOUND:x");
  EXPECT_EQ(NotFoundError("").ToString(), "NOT_FOUND");
  // An OK status discards its message, so it prints without a colon and has an empty message().
  EXPECT_EQ(Status(StatusCode::OK, "dropped").ToString(), "OK");
  EXPECT_TRUE(Status(StatusCode::OK, "dropped").message().empty());
  // 42 is none of the named codes: the text falls back to UNKNOWN while the message is kept.
  EXPECT_EQ(Status(static_cast<StatusCode>(42), "m").ToString(), "UNKNOWN:m");
  // A null pointer with length 0 counts as an empty message, which also drops the colon.
  EXPECT_EQ(Status(StatusCode::INTERNAL, TextPiece(nullptr, 0)).ToString(), "INTERNAL");
  EXPECT_EQ(OkStatus(), Status());
  // Equality needs both parts to match: the first pair differs only in message, the second only in
  // code.
  EXPECT_NE(InternalError("a"), InternalError("b"));
  EXPECT_NE(InternalError("a"), UnknownError("a"));

  std::ostringstream out;
  out << DataLossError("bytes");
  EXPECT_EQ(out.str(), "DATA_LOSS:bytes");

  // Ties one maker's result to the predicate that must accept it and to its full text, so a new
  // error code needs one more row.
  struct Case {
    Status status;
    bool (*predicate)(const Status&);
    const char* name;
  };
  const Case cases[] = {
      {AbortedError("m"), IsAborted, "ABORTED:m"},
      {AlreadyExistsError("m"), IsAlreadyExists, "ALREADY_EXISTS:m"},
      {CancelledError("m"), IsCancelled, "CANCELLED:m"},
      {DataLossError("m"), IsDataLoss, "DATA_LOSS:m"},
      {DeadlineExceededError("m"), IsDeadlineExceeded, "DEADLINE_EXCEEDED:m"},
      {FailedPreconditionError("m"), IsFailedPrecondition, "FAILED_PRECONDITION:m"},
      {InternalError("m"), IsInternal, "INTERNAL:m"},
      {InvalidArgumentError("m"), IsInvalidArgument, "INVALID_ARGUMENT:m"},
      {NotFoundError("m"), IsNotFound, "NOT_FOUND:m"},
      {OutOfRangeError("m"), IsOutOfRange, "OUT_OF_RANGE:m"},
      {PermissionDeniedError("m"), IsPermissionDenied, "PERMISSION_DENIED:m"},
      {ResourceExhaustedError("m"), IsResourceExhausted, "RESOURCE_EXHAUSTED:m"},
      {UnauthenticatedError("m"), IsUnauthenticated, "UNAUTHENTICATED:m"},
      {UnavailableError("m"), IsUnavailable, "UNAVAILABLE:m"},
      {UnimplementedError("m"), IsUnimplemented, "UNIMPLEMENTED:m"},
      {UnknownError("m"), IsUnknown, "UNKNOWN:m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.ToString(), c.name);
    int matching = 0;
    // Runs all 16 predicates on each status. A count of 1 alone could come from the wrong
    // predicate, so the check of the row's own predicate below is needed too.
    for (const Case& other : cases) matching += other.predicate(c.status) ? 1 : 0;
    EXPECT_EQ(matching, 1) << c.name;  // Exactly its own predicate holds.
    EXPECT_TRUE(c.predicate(c.status)) << c.name;
  }
}

}  // namespace
}  // namespace veltra::tarvex
