// The shared bodies behind MessageLite's parse entry points, and the adaptor
// through which a CodedInputStream feeds a ChunkedParseInput.
#ifndef VELTRA_TARVEX_MESSAGE_LITE_ENTRY_POINTS_H_
#define VELTRA_TARVEX_MESSAGE_LITE_ENTRY_POINTS_H_

#include <cstdint>

#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex {

class MessageLite;

namespace internal {

// Flags of the merge bodies.
inline constexpr int kParseMerged = 1;   // the message was cleared first
inline constexpr int kParsePartial = 2;  // no initialization check

// Each parses into `message` without clearing it. False on malformed input,
// on input that does not end as the form requires, or (unless partial) on a
// result missing required fields, which is logged.
[[nodiscard]] bool MergeFromFlat(MessageLite* message, const char* data, int size, int flags);
[[nodiscard]] bool MergeFromFlatAliased(MessageLite* message, const char* data, int size,
                                        int flags);
// Until the end of the stream.
[[nodiscard]] bool MergeFromStream(MessageLite* message, io::ZeroCopyInputStream* input,
                                   int flags);
[[nodiscard]] bool MergeFromStreamAliased(MessageLite* message,
                                          io::ZeroCopyInputStream* input, int flags);
// Exactly `size` bytes; unread bytes go back to the stream. A size of -1
// never ends at a bound and always fails.
[[nodiscard]] bool MergeFromBoundedStream(MessageLite* message,
                                          io::ZeroCopyInputStream* input, int size,
                                          int flags);
[[nodiscard]] bool MergeFromBoundedStreamAliased(MessageLite* message,
                                                 io::ZeroCopyInputStream* input, int size,
                                                 int flags);
[[nodiscard]] bool MergeFromCodedStreamWithFlags(MessageLite* message,
                                                 io::CodedInputStream* input, int flags);

// The ERROR record of a parse that left required fields unset.
void LogMissingRequiredFields(const MessageLite& message);

// Lends a CodedInputStream's buffers as a zero-copy stream, so that the
// chunked parser can read what the coded stream holds.
class ZeroCopyCodedInputStream final : public io::ZeroCopyInputStream {
 public:
  explicit ZeroCopyCodedInputStream(io::CodedInputStream* coded)
      : cis_(coded) {}

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  bool Skip(int count) override;
  // Not tracked.
  int64_t ByteCount() const override { return 0; }

 private:
  io::CodedInputStream* cis_;
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MESSAGE_LITE_ENTRY_POINTS_H_
