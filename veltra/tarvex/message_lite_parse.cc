// MessageLite's parse entry points over flat bytes, zero-copy streams, file
// descriptors, standard streams and coded streams.
#include <istream>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/io/zero_copy_stream_impl.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/message_lite_entry_points.h"

namespace veltra::tarvex {
namespace internal {
namespace {

// After a parse into a cleared message whose field loops found every
// required field (see ChunkedParseInput::RequiredFieldsVerified), the
// result is initialized without the walk of IsInitialized.
bool CheckInitialized(const MessageLite& message, int flags,
                      const ChunkedParseInput& input) {
  // A partial parse accepts unset required fields, so this test comes first and nothing is logged.
  if ((flags & kParsePartial) != 0) return true;
  // The shortcut holds only for a cleared message. In a plain merge, sub-messages from before the
  // parse may lack required fields that the field loops never visited, so the full walk is needed.
  if ((flags & kParseMerged) != 0 && input.RequiredFieldsVerified()) return true;
  if (message.IsInitialized()) return true;
  LogMissingRequiredFields(message);
  return false;
}

bool MergeFlat(MessageLite* message, const char* data, int size, int flags,
               bool aliasing) {
  // A negative size fails before any input is built; 0 goes on as a parse of no bytes, which can
  // still fail for a missing required field.
  if (size < 0) return false;
  ChunkedParseInput input(default_recursion_limit, aliasing);
  const char* ptr = input.InitFromFlat(data, size);
  ptr = message->ParseFields(ptr, &input);
  // Stopping on a 0 tag or an end-group tag is not the end of the data.
  if (ptr == nullptr || !input.EndedAtLimit()) return false;
  // Reached only for well-formed input, so malformed data fails without a missing-fields record.
  return CheckInitialized(*message, flags, input);
}

bool MergeStream(MessageLite* message, io::ZeroCopyInputStream* stream,
                 int flags, bool aliasing) {
  ChunkedParseInput input(default_recursion_limit, aliasing);
  const char* ptr = input.InitFromStream(stream);
  ptr = message->ParseFields(ptr, &input);
  // No size is given here, so the parse has to run to the end of the stream; stopping earlier on a
  // tag counts as failure.
  if (ptr == nullptr || !input.EndedAtEndOfStream()) return false;
  return CheckInitialized(*message, flags, input);
}

bool MergeBounded(MessageLite* message, io::ZeroCopyInputStream* stream,
                  int size, int flags, bool aliasing) {
  // A size of -1 passes this test and fails only at the limit check below, after fields may have
  // been merged and stream bytes taken.
  if (size < -1) return false;
  ChunkedParseInput input(default_recursion_limit, aliasing);
  const char* ptr = input.InitFromBoundedStream(stream, size);
  ptr = message->ParseFields(ptr, &input);
  // Only a parse that reached the bound is sure to stop inside the last
  // chunk taken; one that stopped early on a 0 or end-group tag may lie in
  // bytes before it, which the stream cannot take back.
  if (ptr == nullptr || !input.EndedAtLimit()) return false;
  // Returns the unread rest of the last chunk: with a size of 10 and a first chunk of 64 bytes, 54
  // go back. This comes before the required-field check, so the stream stands right after the
  // bounded bytes even when that check fails.
  input.BackUp(ptr);
  return CheckInitialized(*message, flags, input);
}

// A string longer than INT_MAX cannot be a message: positions are ints.
bool FitsInInt(const std::string& data) {
  // Callers test this before casting the size to int. Unchecked, a length of 4294967297 would
  // become 1 and only the first byte would be parsed; 2147483647 is the longest length that
  // passes.
  return data.size() <= static_cast<size_t>(INT_MAX);
}

}  // namespace

bool MergeFromFlat(MessageLite* message, const char* data, int size,
                   int flags) {
  return MergeFlat(message, data, size, flags, false);
}
bool MergeFromFlatAliased(MessageLite* message, const char* data, int size,
                          int flags) {
  return MergeFlat(message, data, size, flags, true);
}
bool MergeFromStream(MessageLite* message, io::ZeroCopyInputStream* input,
                     int flags) {
  return MergeStream(message, input, flags, false);
}
bool MergeFromStreamAliased(MessageLite* message,
                            io::ZeroCopyInputStream* input, int flags) {
  return MergeStream(message, input, flags, true);
}
bool MergeFromBoundedStream(MessageLite* message,
                            io::ZeroCopyInputStream* input, int size,
                            int flags) {
  return MergeBounded(message, input, size, flags, false);
}
bool MergeFromBoundedStreamAliased(MessageLite* message,
                                   io::ZeroCopyInputStream* input, int size,
                                   int flags) {
  return MergeBounded(message, input, size, flags, true);
}

bool MergeFromCodedStreamWithFlags(MessageLite* message,
                                   io::CodedInputStream* coded, int flags) {
  ZeroCopyCodedInputStream stream(coded);
  // The recursion budget and the aliasing choice come from the coded stream, not from the defaults
  // used by the other merge bodies.
  ChunkedParseInput input(coded->recursion_budget(), coded->aliasing_enabled());
  const char* ptr = input.InitFromStream(&stream);
  // Group ends are tracked so that the parse stops inside the bytes it
  // already holds when the message ends there.
  input.TrackGroupEnds();
  input.SetExtensionRegistry(coded->extension_pool(), coded->extension_factory());
  ptr = message->ParseFields(ptr, &input);
  if (ptr == nullptr) return false;
  // Goes through the adaptor's BackUp to the coded stream, which lent its buffer as already read.
  // It runs before the ending is examined, so the position is put back even if a later step
  // returns false.
  input.BackUp(ptr);
  // The parser sees the end of the stream when the adaptor's Next fails, that is, when the coded
  // stream has no further buffer to lend.
  if (input.EndedAtEndOfStream()) {
    coded->SetConsumed();
  } else {
    if (input.StoppedPastLimit(ptr)) return false;
    // Unlike the flat and stream bodies, a stop on a 0 or end-group tag is not a failure here. The
    // tag is recorded in the coded stream, and the caller has to judge whether it was the expected
    // one.
    coded->SetLastTag(input.LastTag());
  }
  return CheckInitialized(*message, flags, input);
}

void LogMissingRequiredFields(const MessageLite& message) {
  // For a type a.B whose missing-fields text is "id", the record reads: Can't parse message of
  // type "a.B" because it is missing required fields: id. A message that keeps the default
  // MissingFieldsText gets its fixed placeholder instead of names.
  TVX_LOG_AT(ERROR, 133)
      .AppendText("Can't ")
      .AppendText("parse")
      .AppendText(" message of type ")
      .AppendChar('"')
      .AppendString(message.TypeName())
      .AppendChar('"')
      .AppendText(" because it is missing required fields: ")
      .AppendString(message.MissingFieldsText());
}

bool ZeroCopyCodedInputStream::Next(const void** data, int* size) {
  if (!cis_->DirectBuffer(data, size)) return false;
  // The whole buffer counts as read once it is lent. If 100 bytes are lent and the parser uses 60,
  // BackUp(40) brings the coded stream back to byte 60.
  cis_->AdvanceInBuffer(*size);
  return true;
}

void ZeroCopyCodedInputStream::BackUp(int count) {
  cis_->BackUpInBuffer(count);
}

bool ZeroCopyCodedInputStream::Skip(int count) {
  if (count < 0) return false;
  const int available = cis_->BufferSize();
  // With 50 bytes buffered, a skip of 30 or of exactly 50 only moves the position, while a skip of
  // 80 goes to SkipSlow with both 80 and 50.
  if (count <= available) {
    cis_->AdvanceInBuffer(count);
    return true;
  }
  return cis_->SkipSlow(count, available);
}

}  // namespace internal

using internal::kParseMerged;
using internal::kParsePartial;

bool MessageLite::ParseFromString(const std::string& data) {
  // Clearing comes before the length test, so data that is too long still leaves the message
  // empty. The string must not be a field of this message, since Clear would empty it before it is
  // read.
  Clear();
  return internal::FitsInInt(data) &&
         internal::MergeFromFlat(this, data.data(), static_cast<int>(data.size()),
                                 kParseMerged);
}
bool MessageLite::ParsePartialFromString(const std::string& data) {
  Clear();
  return internal::FitsInInt(data) &&
         internal::MergeFromFlat(this, data.data(), static_cast<int>(data.size()),
                                 kParseMerged | kParsePartial);
}
bool MessageLite::ParseFromArray(const void* data, int size) {
  // The message is cleared even when the size is negative and the parse then fails.
  Clear();
  return internal::MergeFromFlat(this, static_cast<const char*>(data), size,
                                 kParseMerged);
}
bool MessageLite::ParsePartialFromArray(const void* data, int size) {
  Clear();
  return internal::MergeFromFlat(this, static_cast<const char*>(data), size,
                                 kParseMerged | kParsePartial);
}
bool MessageLite::MergeFromString(const std::string& data) {
  // With flags of 0 the old contents stay and the required-field check always walks the whole
  // message, including what it held before.
  return internal::FitsInInt(data) &&
         internal::MergeFromFlat(this, data.data(), static_cast<int>(data.size()),
                                 0);
}

bool MessageLite::ParseFromZeroCopyStream(io::ZeroCopyInputStream* input) {
  Clear();
  return internal::MergeFromStream(this, input, kParseMerged);
}
bool MessageLite::ParsePartialFromZeroCopyStream(
    io::ZeroCopyInputStream* input) {
  Clear();
  return internal::MergeFromStream(this, input, kParseMerged | kParsePartial);
}

bool MessageLite::ParseFromFileDescriptor(int file_descriptor) {
  Clear();
  io::FileInputStream input(file_descriptor);
  // To the parser a read error can look like the end of the file, so data cut off between two
  // fields would pass as complete. The errno is therefore tested after the parse.
  return internal::MergeFromStream(this, &input, kParseMerged) &&
         input.LastErrno() == 0;
}
bool MessageLite::ParsePartialFromFileDescriptor(int file_descriptor) {
  Clear();
  io::FileInputStream input(file_descriptor);
  return internal::MergeFromStream(this, &input, kParseMerged | kParsePartial) &&
         input.LastErrno() == 0;
}

bool MessageLite::ParseFromIstream(std::istream* input) {
  Clear();
  bool parsed;
  {
    io::IstreamInputStream stream(input);
    parsed = internal::MergeFromStream(this, &stream, kParseMerged);
  }
  // A stream that stopped on a read error without reaching its end fails here, even if the bytes
  // before it parsed well.
  return parsed && input->eof();
}
bool MessageLite::ParsePartialFromIstream(std::istream* input) {
  Clear();
  bool parsed;
  {
    io::IstreamInputStream stream(input);
    parsed =
        internal::MergeFromStream(this, &stream, kParseMerged | kParsePartial);
  }
  return parsed && input->eof();
}

bool MessageLite::MergeFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                 int size) {
  return internal::MergeFromBoundedStream(this, input, size, 0);
}
bool MessageLite::MergePartialFromBoundedZeroCopyStream(
    io::ZeroCopyInputStream* input, int size) {
  return internal::MergeFromBoundedStream(this, input, size, kParsePartial);
}
bool MessageLite::ParseFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                 int size) {
  Clear();
  // The clear above is what permits kParseMerged; passing that flag for an uncleared message could
  // skip a check that is needed.
  return internal::MergeFromBoundedStream(this, input, size, kParseMerged);
}
bool MessageLite::ParsePartialFromBoundedZeroCopyStream(
    io::ZeroCopyInputStream* input, int size) {
  Clear();
  return internal::MergeFromBoundedStream(this, input, size,
                                          kParseMerged | kParsePartial);
}

bool MessageLite::MergeFromCodedStream(io::CodedInputStream* input) {
  return internal::MergeFromCodedStreamWithFlags(this, input, 0);
}
bool MessageLite::MergePartialFromCodedStream(io::CodedInputStream* input) {
  return internal::MergeFromCodedStreamWithFlags(this, input, kParsePartial);
}
bool MessageLite::ParseFromCodedStream(io::CodedInputStream* input) {
  Clear();
  // True does not prove that the input was used up, since a stop on a tag also succeeds; a caller
  // that needs the whole input must look at the ending recorded in the stream.
  return internal::MergeFromCodedStreamWithFlags(this, input, kParseMerged);
}
bool MessageLite::ParsePartialFromCodedStream(io::CodedInputStream* input) {
  Clear();
  // Both flags together make 3; the partial bit decides first, so the result depends on the parse
  // alone.
  return internal::MergeFromCodedStreamWithFlags(this, input,
                                                 kParseMerged | kParsePartial);
}

}  // namespace veltra::tarvex
