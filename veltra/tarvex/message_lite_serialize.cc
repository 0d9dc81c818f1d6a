// MessageLite's serialize entry points: strings, arrays, zero-copy streams,
// file descriptors, standard streams and coded streams. Each computes the
// size first (caching sub-message sizes), then writes with WriteFields.
#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <version>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex {
namespace {

// False, with the ERROR record at `line`, for a message above 2 GB.
bool SizeFits(const MessageLite& message, uint64_t size, int line) {
  if (size <= static_cast<uint64_t>(INT_MAX)) return true;
  TVX_LOG_AT(ERROR, line)
      .AppendString(message.TypeName())
      .AppendText(" exceeded maximum tarvex size of 2GB: ")
      .AppendUInt64(size);
  return false;
}

// The writer produced a different number of bytes than the size computed
// first: the bytes cannot be trusted.
void LogSizeMismatch(const MessageLite& message) {
  TVX_LOG(ERROR)
      .AppendText(
          "Byte size calculation and serialization were inconsistent.  This "
          "may indicate a bug in tarvex or it may be caused by concurrent "
          "modification of ")
      .AppendString(message.TypeName())
      .AppendText(".");
}

// Writes `message` into exactly `size` bytes at `target`; false (logged)
// when the writer did not produce exactly that many.
bool WriteFlat(const MessageLite& message, uint8_t* target, int size) {
  internal::ChunkedSerializeOutput output;
  uint8_t* ptr = output.InitFlat(target, size);
  ptr = message.WriteFields(ptr, &output);
  if (output.HadError() || ptr != target + size) {
    LogSizeMismatch(message);
    return false;
  }
  return true;
}

void ReportByteSizeMismatch(const MessageLite& message,
                            size_t byte_size_before_serialization,
                            size_t bytes_produced_by_serialization) {
  const size_t byte_size_after_serialization = message.ByteSize();
  TVX_CHECK_OP_AT(byte_size_before_serialization, ==,
                  byte_size_after_serialization, 84)
      .AppendString(message.TypeName())
      .AppendText(" was modified concurrently during serialization.");
  TVX_CHECK_OP_AT(bytes_produced_by_serialization, ==,
                  byte_size_before_serialization, 87)
      .AppendText(
          "Byte size calculation and serialization were inconsistent.  This "
          "may indicate a bug in tarvex or it may be caused by concurrent "
          "modification of ")
      .AppendString(message.TypeName())
      .AppendText(".");
}

}  // namespace

bool MessageLite::AppendPartialToString(std::string* output) const {
  const size_t old_size = output->size();
  const uint64_t size = ByteSize();
  if (!SizeFits(*this, size, 457)) return false;
  const size_t new_size = old_size + static_cast<size_t>(size);
  // Grow at least geometrically so a string reused for messages of one size
  // is not reallocated after the first.
  if (output->capacity() < new_size) {
    output->reserve(std::max(2 * output->capacity(), new_size));
  }
#if defined(__cpp_lib_string_resize_and_overwrite)
  // The new bytes are all written by WriteFlat, so they are not zero-filled
  // first: on large messages that fill was a sizeable part of serializing.
  bool written = false;
  output->resize_and_overwrite(new_size, [&](char* data, size_t) {
    written = WriteFlat(*this, reinterpret_cast<uint8_t*>(data) + old_size,
                        static_cast<int>(size));
    return written ? new_size : old_size;
  });
  return written;
#else
  output->resize(new_size);
  uint8_t* target = reinterpret_cast<uint8_t*>(&(*output)[0]) + old_size;
  if (!WriteFlat(*this, target, static_cast<int>(size))) {
    output->resize(old_size);
    return false;
  }
  return true;
#endif
}

bool MessageLite::AppendToString(std::string* output) const {
  return AppendPartialToString(output);
}

bool MessageLite::SerializeToString(std::string* output) const {
  output->clear();
  return AppendPartialToString(output);
}

bool MessageLite::SerializePartialToString(std::string* output) const {
  output->clear();
  return AppendPartialToString(output);
}

std::string MessageLite::SerializeToNewString() const {
  std::string output;
  if (!AppendPartialToString(&output)) output.clear();
  return output;
}

std::string MessageLite::SerializePartialToNewString() const {
  return SerializeToNewString();
}

bool MessageLite::SerializePartialToArray(void* data, int size) const {
  const uint64_t byte_size = ByteSize();
  if (!SizeFits(*this, byte_size, 487)) return false;
  if (size < static_cast<int64_t>(byte_size)) return false;
  return WriteFlat(*this, static_cast<uint8_t*>(data),
                   static_cast<int>(byte_size));
}

bool MessageLite::SerializeToArray(void* data, int size) const {
  return SerializePartialToArray(data, size);
}

uint8_t* MessageLite::SerializeWithCachedSizesToArray(uint8_t* target) const {
  internal::ChunkedSerializeOutput output;
  uint8_t* ptr = output.InitFlat(target, CachedSize());
  return WriteFields(ptr, &output);
}

bool MessageLite::SerializePartialToZeroCopyStream(
    io::ZeroCopyOutputStream* output) const {
  const uint64_t size = ByteSize();
  if (!SizeFits(*this, size, 410)) return false;
  const int64_t before = output->ByteCount();
  internal::ChunkedSerializeOutput writer;
  uint8_t* ptr = writer.InitStream(output);
  ptr = WriteFields(ptr, &writer);
  writer.Trim(ptr);
  if (writer.HadError()) return false;
  // After Trim the stream holds exactly the bytes written; bytes that differ
  // from the computed size do not parse back as this message.
  if (output->ByteCount() - before != static_cast<int64_t>(size)) {
    LogSizeMismatch(*this);
    return false;
  }
  return true;
}

bool MessageLite::SerializeToZeroCopyStream(
    io::ZeroCopyOutputStream* output) const {
  return SerializePartialToZeroCopyStream(output);
}

bool MessageLite::SerializePartialToFileDescriptor(int file_descriptor) const {
  io::FileOutputStream output(file_descriptor);
  return SerializePartialToZeroCopyStream(&output) && output.Flush();
}

bool MessageLite::SerializeToFileDescriptor(int file_descriptor) const {
  return SerializePartialToFileDescriptor(file_descriptor);
}

bool MessageLite::SerializePartialToOstream(std::ostream* output) const {
  io::OstreamOutputStream stream(output);
  // The final flush is where a failing std::ostream usually shows.
  return SerializePartialToZeroCopyStream(&stream) && stream.Flush() &&
         output->good();
}

bool MessageLite::SerializeToOstream(std::ostream* output) const {
  return SerializePartialToOstream(output);
}

bool MessageLite::SerializePartialToCodedStream(
    io::CodedOutputStream* output) const {
  const uint64_t size = ByteSize();
  if (!SizeFits(*this, size, 380)) return false;
  internal::ChunkedSerializeOutput* writer = output->output();
  const int64_t before = writer->BytesWritten(output->Cur());
  uint8_t* ptr = WriteFields(output->Cur(), writer);
  output->SetCur(writer->Restart(ptr));
  if (output->HadError()) return false;
  const int64_t produced = writer->BytesWritten(output->Cur()) - before;
  if (produced != static_cast<int64_t>(size)) {
    ReportByteSizeMismatch(*this, static_cast<size_t>(size),
                           static_cast<size_t>(produced));
  }
  return true;
}

bool MessageLite::SerializeToCodedStream(io::CodedOutputStream* output) const {
  return SerializePartialToCodedStream(output);
}

}  // namespace veltra::tarvex
