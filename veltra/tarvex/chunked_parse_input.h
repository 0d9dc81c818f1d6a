// ChunkedParseInput: the read position's context under every generated field
// parser, over one flat byte range or a zero-copy input read chunk by chunk.
//
// The central promise is the slop: at any read position up to the current
// chunk end (buffer_end_), at least 16 more bytes are readable. A parser can
// therefore decode a tag, a varint of up to 10 bytes or a fixed-width value
// without bounds checks and tests for the end only once per field (AtEnd).
// At a chunk boundary the last 16 bytes of the old chunk and the first 16 of
// the new one sit side by side in a 32-byte patch buffer, so a value that
// straddles the boundary is read from contiguous memory.
//
// The context also carries the limit of the message being parsed (relative
// to buffer_end_), the recursion budget, the group depth and the tag that
// ended the last field loop. That state is private: parsers (generated or
// not) reach it through the inline members below, and generated code sees
// it only through generated_message_support.h. The inline decoding helpers
// live in chunked_parse_input-inl.h.
#ifndef VELTRA_TARVEX_CHUNKED_PARSE_INPUT_H_
#define VELTRA_TARVEX_CHUNKED_PARSE_INPUT_H_

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "veltra/tarvex/port.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex {

class Arena;
class MessageLite;
class DescriptorPool;
class MessageFactory;
template <typename Element>
class RepeatedField;
template <typename Element>
class RepeatedPtrField;

namespace io {
class ZeroCopyInputStream;
}  // namespace io

namespace internal {

// The recursion budget every parse starts with unless told otherwise (100).
extern int default_recursion_limit;

class ChunkedParseInput {
 public:
  static constexpr int kSlopBytes = 16;
  static constexpr int kPatchBufferSize = 32;
  // The largest length a length-delimited field may declare.
  static constexpr uint32_t kMaxLength = INT_MAX - kSlopBytes;

  // A context with `depth` levels of recursion budget; with `aliasing` the
  // caller's flat input may be referenced after the parse.
  explicit ChunkedParseInput(int depth, bool aliasing = false)
      : aliasing_{aliasing ? AliasState::Mode::kPending : AliasState::Mode::kOff, 0},
        depth_(depth) {}
  ChunkedParseInput(const ChunkedParseInput&) = delete;
  ChunkedParseInput& operator=(const ChunkedParseInput&) = delete;

  // --- Start of input (each returns the first read position) ---------------
  [[nodiscard]] const char* InitFromFlat(const char* data, int size);
  [[nodiscard]] const char* InitFromStream(io::ZeroCopyInputStream* stream);
  // Reads exactly `size` bytes of `stream` (-1: no bound).
  [[nodiscard]] const char* InitFromBoundedStream(io::ZeroCopyInputStream* stream, int size);

  // --- Per-field end test --------------------------------------------------
  // True when the field loop must stop: *ptr is then the final position, or
  // null when the input ended inside a field or overran the limit. False
  // means another field follows at *ptr (possibly in a new chunk).
  [[nodiscard]] TVX_ALWAYS_INLINE bool AtEnd(const char** ptr) {
    if (__builtin_expect(*ptr < limit_end_, 1)) return false;
    const int overrun = static_cast<int>(*ptr - buffer_end_);
    if (overrun == limit_) {
      if (overrun > 0 && next_chunk_ == nullptr) *ptr = nullptr;
      return true;
    }
    const std::pair<const char*, bool> result = AtEndSlow(overrun, group_depth_);
    *ptr = result.first;
    return result.second;
  }
  // {position or null, done} once the position reached limit_end_.
  [[nodiscard]] std::pair<const char*, bool> AtEndSlow(int overrun, int depth);
  // Moves to the next chunk; the old slop becomes the first 16 bytes at the
  // returned position. Null at the end of the data.
  [[nodiscard]] const char* AdvanceChunk();
  // The position at which a field loop must call AtEnd; below it, another
  // field may be read at once (the repeat loops of generated parsers).
  const char* limit_end() const { return limit_end_; }
  // The end of the current buffer; kSlopBytes past it stay readable.
  const char* buffer_end() const { return buffer_end_; }

  // Whether `tag` ends the field loop: 0 or an end-group tag. It is then
  // recorded as the last tag, for the enclosing group or message to check.
  // Every field loop stops through here.
  [[nodiscard]] bool EndsFieldLoop(uint32_t tag) {
    if (__builtin_expect(tag != 0 && (tag & 7) != kEndGroupWireType, 1)) {
      return false;
    }
    last_tag_minus_1_ = tag - 1;
    return true;
  }

  // --- Groups and nested messages --------------------------------------------
  // ParseGroup and ParseLengthDelimited are the only code that spends and
  // gives back the recursion budget, counts open groups, checks end tags and
  // pushes and pops limits; every parser of a group or a length-delimited
  // sub-message (generated, reflective, extension, unknown field, message-set
  // item, buffered message-set payload) goes through them, but the table
  // loop, which enters and leaves sub-messages and groups within one call
  // through their two halves (BeginNested and LeaveNested, BeginGroup and
  // LeaveGroup). `body(ptr)` is the inner field loop; it returns the
  // position after the loop, or null.
  //
  // A group opened by `start_tag` (number << 3 | 3), whose body must stop on
  // that group's own end tag. Returns the position after the end tag, or
  // null: budget exhausted, the body failed, or it stopped anywhere else.
  template <typename Body>
  [[nodiscard]] const char* ParseGroup(uint32_t start_tag, const char* ptr,
                                       Body body);
  // A sub-message whose length is at `ptr`, parsed inside the limit that
  // length sets and one level deeper. Returns the position after it, or
  // null: bad length, budget exhausted, the body failed, or it stopped
  // before its end (0 tag, end-group tag). After a failure the limits are
  // left as they are: the context is not used again.
  template <typename Body>
  [[nodiscard]] const char* ParseLengthDelimited(const char* ptr, Body body);
  // The same two for a generated type: its own ParseFields runs, called
  // directly rather than through the virtual table.
  template <typename T>
  [[nodiscard]] TVX_ALWAYS_INLINE const char* ParseMessage(T* message, const char* ptr) {
    return ParseSubMessage(
        ptr, [message, this](const char* p) { return message->T::ParseFields(p, this); });
  }
  // The same for a type with required fields (see ParseSubMessage).
  template <typename T>
  [[nodiscard]] TVX_ALWAYS_INLINE const char* ParseMessageWithRequiredFields(T* message,
                                                                            const char* ptr) {
    return ParseSubMessage(
        ptr, [message, this](const char* p) { return message->T::ParseFields(p, this); },
        true);
  }
  // ParseLengthDelimited for a sub-message field. Nearly half the
  // sub-messages of real payloads are empty. A zero length that ends inside
  // the enclosing limit and the current buffer parses to nothing, so it is
  // stepped over with exactly the checks the full path would make (budget
  // left, no end tag pending). The type's field loop, which would report its
  // missing required fields, does not run: for a type that has some, the
  // step reports them.
  template <typename Body>
  [[nodiscard]] TVX_ALWAYS_INLINE const char* ParseSubMessage(const char* ptr, Body body,
                                                              bool has_required_fields = false) {
    if (SkipsEmptySubMessage(ptr)) {
      if (has_required_fields) NoteRequiredFieldsUnverified();
      return ptr + 1;
    }
    return ParseLengthDelimited(ptr, body);
  }
  template <typename T>
  [[nodiscard]] const char* ParseGroupMessage(T* message, uint32_t start_tag,
                                              const char* ptr) {
    return ParseGroup(start_tag, ptr, [message, this](const char* p) {
      return message->T::ParseFields(p, this);
    });
  }

  // Whether the sub-message whose length is at `ptr` is empty and may be
  // stepped over (see ParseSubMessage): its one length byte then follows.
  [[nodiscard]] TVX_ALWAYS_INLINE bool SkipsEmptySubMessage(const char* ptr) const {
    return *ptr == 0 && ptr < limit_end_ && depth_ > 0 && last_tag_minus_1_ == 0;
  }

  // The two halves of ParseGroup, which does the same in one piece: kept
  // whole there, as the generated loops inline it and its one test of
  // whether groups are counted costs less than two. Only for a body that
  // succeeded (the table loop, whose context is not used after a failure).
  // BeginGroup spends one unit of budget and counts the group open; false, with
  // nothing taken, when the budget is exhausted.
  [[nodiscard]] TVX_ALWAYS_INLINE bool BeginGroup() {
    if (__builtin_expect(!EnterLevel(), 0)) return false;
    if (group_depth_ != kGroupEndsUntracked) ++group_depth_;
    return true;
  }
  // Gives back what BeginGroup took; then true when the body stopped on the
  // end tag of the group `start_tag` opened, which is then consumed.
  [[nodiscard]] TVX_ALWAYS_INLINE bool LeaveGroup(uint32_t start_tag) {
    if (group_depth_ != kGroupEndsUntracked) --group_depth_;
    LeaveLevel();
    // The end tag (number << 3 | 4) minus one is the start tag itself; a
    // limit, the input's end or another tag is no end of this group.
    if (__builtin_expect(last_tag_minus_1_ != start_tag, 0)) return false;
    last_tag_minus_1_ = 0;
    return true;
  }

  // The two halves of ParseLengthDelimited.
  // Reads a sub-message length at `ptr`, makes its end the current limit and
  // spends one unit of budget. Returns the sub-message's first byte, or null
  // (bad length: *old_limit = 0; budget exhausted). *old_limit is what
  // EndNested needs to restore the enclosing limit.
  [[nodiscard]] const char* BeginNested(const char* ptr, int* old_limit);
  // Restores the enclosing limit; false unless the sub-message ended exactly
  // at its own limit (not on a 0 tag, an end-group tag or the input's end).
  // Only for a body that succeeded: after a failure the current limit may
  // be an inner one that was never restored.
  [[nodiscard]] bool EndNested(int old_limit) {
    if (last_tag_minus_1_ != 0) return false;
    limit_ += old_limit;
    limit_end_ = buffer_end_ + (limit_ < 0 ? limit_ : 0);
    return true;
  }
  // After a body that succeeded: gives back the level BeginNested spent,
  // then EndNested.
  [[nodiscard]] bool LeaveNested(int old_limit) {
    LeaveLevel();
    return EndNested(old_limit);
  }
  // A length-delimited sub-message parsed by the message's ParseFields.
  [[nodiscard]] const char* ParseNestedMessage(MessageLite* message,
                                               const char* ptr);
  // The same for a reflective message, whose ParseFields is the reflective
  // parse loop.
  [[nodiscard]] const char* ParseNestedFullMessage(MessageLite* message,
                                                   const char* ptr);
  // A message whose bytes were read whole before its type was known (a
  // message-set item's payload), parsed from its own flat context one level
  // deeper, with this context's extension registry. True when the budget
  // allowed it, the parse succeeded and it ended at the payload's end.
  [[nodiscard]] bool ParseBufferedMessage(MessageLite* message,
                                          const std::string& payload);

  // --- Byte runs -------------------------------------------------------------
  // Replaces `value` with `size` bytes at `ptr`; null when the data ends.
  [[nodiscard]] TVX_ALWAYS_INLINE const char* ReadString(const char* ptr, int size,
                                                         std::string* value);
  [[nodiscard]] const char* ReadStringAcrossChunks(const char* ptr, int size,
                                                   std::string* value);
  [[nodiscard]] const char* AppendStringAcrossChunks(const char* ptr, int size,
                                                     std::string* value);
  [[nodiscard]] const char* SkipAcrossChunks(const char* ptr, int size);
  // Appends everything up to the current limit (or the end of the input).
  [[nodiscard]] const char* AppendUntilEnd(const char* ptr, std::string* value);

  // --- Packed runs (see chunked_parse_input-inl.h) --------------------------
  // `add` receives each varint as uint64_t.
  template <typename Add>
  [[nodiscard]] const char* ReadPackedVarint(const char* ptr, Add add);
  template <typename Element>
  [[nodiscard]] const char* ReadPackedFixed(const char* ptr, int size,
                                            RepeatedField<Element>* out);

  // --- Unknown fields --------------------------------------------------------
  [[nodiscard]] const char* ParseUnknownFieldsLoop(std::string* unknown,
                                                   const char* ptr);
  [[nodiscard]] const char* ParseOneUnknownField(uint32_t tag,
                                                 std::string* unknown,
                                                 const char* ptr);

  // Gives the bytes after `ptr` back to the stream (stream entry points).
  void BackUp(const char* ptr);
  // Whether a parse that stopped at `ptr` without an end tag went past the
  // current limit (or the end of the data) instead of stopping on it. A stop
  // exactly at the limit, on an end tag that is the last byte there, is not
  // past it.
  bool StoppedPastLimit(const char* ptr) const {
    return ptr > limit_end_ &&
           (next_chunk_ == nullptr || ptr - buffer_end_ > limit_);
  }

  // The tag that ended the last field loop (0 at a limit, 1 at the end of
  // the stream).
  uint32_t LastTag() const { return last_tag_minus_1_ + 1; }
  bool EndedAtLimit() const { return last_tag_minus_1_ == 0; }
  bool EndedAtEndOfStream() const { return last_tag_minus_1_ == 1; }

  // --- Required fields ---------------------------------------------------------
  // A parse into a cleared message builds every message the result holds, so
  // when each of them had its required fields as its field loop ended, the
  // result is initialized without a walk over it. The field loop of a type
  // with required fields reports here when one is missing as it ends (it may
  // come later, from another occurrence of the message), and a parser that
  // does not test them (the reflective one) reports that it did not; the
  // parse entry points then walk the result as before.
  void NoteRequiredFieldsUnverified() { required_fields_unverified_ = true; }
  bool RequiredFieldsVerified() const { return !required_fields_unverified_; }

  // --- Settings of the parse ---------------------------------------------------
  // The recursion budget left.
  int depth() const { return depth_; }
  // Open groups, or INT_MIN while they are not counted.
  int group_depth() const { return group_depth_; }
  // Counts open groups from now on, so that a stream parse stops inside the
  // bytes it already holds when the message ends there.
  void TrackGroupEnds() { group_depth_ = 0; }
  // The pool and factory that extensions are looked up in (null: the
  // generated registry).
  void SetExtensionRegistry(const DescriptorPool* pool,
                            MessageFactory* factory) {
    extension_pool_ = pool;
    extension_factory_ = factory;
  }
  const DescriptorPool* extension_pool() const { return extension_pool_; }
  MessageFactory* extension_factory() const { return extension_factory_; }

 private:
  static constexpr uint32_t kEndGroupWireType = 4;

  // What a parse with aliasing may reference of its input afterwards. Only
  // the caller's own memory may be referenced, never the patch buffer.
  struct AliasState {
    enum class Mode : uint8_t {
      kOff,      // aliasing not asked for
      kPending,  // asked for; the current data is not the caller's memory
      kInPlace,  // the current buffer is the caller's memory, read in place
      // The last of the data sits in the patch buffer, copied from the
      // caller's memory `distance` bytes away.
      kPatchCopy,
    };
    Mode mode;
    uintptr_t distance;
  };

  // Takes one unit of the recursion budget; false, with nothing taken, when
  // none is left (also for a budget set negative, down to INT_MIN).
  bool EnterLevel() {
    if (__builtin_expect(depth_ <= 0, 0)) return false;
    --depth_;
    return true;
  }
  void LeaveLevel() { ++depth_; }

  // Fields may be read freely while the position is below it.
  const char* limit_end_ = nullptr;
  // The end of the current buffer's own data less the 16 slop bytes.
  const char* buffer_end_ = nullptr;
  // The patch buffer, a waiting stream chunk, or null when no data follows.
  const char* next_chunk_ = nullptr;
  int chunk_size_ = 0;
  // Distance from buffer_end_ to the current limit; may be negative.
  int limit_ = INT_MAX;
  io::ZeroCopyInputStream* stream_ = nullptr;
  char patch_buffer_[kPatchBufferSize] = {};
  AliasState aliasing_;
  // The tag that ended the last field loop, minus one.
  uint32_t last_tag_minus_1_ = 0;
  // Bytes the stream may still supply.
  int overall_limit_ = INT_MAX;
  // The recursion budget left.
  int depth_;
  // Open groups, or INT_MIN when group ends are not tracked.
  int group_depth_ = INT_MIN;
  const DescriptorPool* extension_pool_ = nullptr;
  MessageFactory* extension_factory_ = nullptr;
  bool required_fields_unverified_ = false;

  const char* NextBuffer(int overrun, int depth);
  // Whether the fields held in the patch buffer's first 16 bytes end the
  // parse, so that no further chunk may be requested.
  static bool ParseEndsInSlop(const char* begin, int overrun, int depth);
  template <typename Append>
  const char* WalkAcrossChunks(const char* ptr, int size, Append append);
  const char* ParseUnknownGroup(uint32_t tag, std::string* unknown,
                                const char* ptr);

  // The marker group_depth_ holds while group ends are not tracked.
  static constexpr int kGroupEndsUntracked = INT_MIN;
};

// --- Decoding continuations (out of line) ------------------------------------
// `first_two` is the value of the first two bytes, both with bit 7 set, as
// byte0 + 128 * byte1 - 128. Each returns {position after, value} or
// {null, 0} on a malformed encoding.
[[nodiscard]] std::pair<const char*, uint32_t> ParseTagTail(const char* ptr,
                                                            uint32_t first_two);
[[nodiscard]] std::pair<const char*, uint32_t> ParseVarint32Tail(const char* ptr,
                                                                 uint32_t first_two);
[[nodiscard]] std::pair<const char*, uint64_t> ParseVarint64Tail(const char* ptr,
                                                                 uint64_t first_two);
// A length whose first byte (with bit 7 set) is `first_byte`: at most 5
// bytes and at most kMaxLength.
[[nodiscard]] std::pair<const char*, uint32_t> ParseLengthTail(const char* ptr,
                                                               uint32_t first_byte);
// A whole varint of 1 to 10 bytes; null after 10 continued bytes. For
// values that are rarely one or two bytes long (see -inl.h).
[[nodiscard]] inline const char* ParseVarint64(const char* ptr, uint64_t* value);

// Replaces `value` with the length-delimited bytes at `ptr`.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ParseStringField(std::string* value, const char* ptr,
                                                             ChunkedParseInput* input);
class ArenaStringPtr;
// The value of a singular string field whose default is empty: the field
// first gets a string of its own (on `arena` when given) while it still
// shares the empty default, then takes the bytes. One out-of-line copy
// serves every such field of every type: inline, this read is much of the
// parse code of a schema with hundreds of types, which then spills out of
// the caches.
[[nodiscard]] const char* ParseSingularStringField(ArenaStringPtr* field, Arena* arena,
                                                   const char* ptr,
                                                   ChunkedParseInput* input);
// The elements of a repeated string field, from the value at `ptr` (its
// tag `tag` read) on through every element that follows under the same tag
// of one or two bytes; returns the position after the last one. With a
// `utf8_field_name`, each element is checked as text and a bad one fails
// the parse. Out of line for the same reason as the singular read.
[[nodiscard]] const char* ParseRepeatedStringField(RepeatedPtrField<std::string>* field,
                                                   uint32_t tag, const char* ptr,
                                                   ChunkedParseInput* input,
                                                   const char* utf8_field_name);
// Reads a length-delimited string into a new string for `field` (on `arena`
// when given). On success the field holds it and a heap field's previous
// string is freed; on failure the field is untouched and nothing leaks.
[[nodiscard]] const char* ReadArenaString(ChunkedParseInput* input, const char* ptr,
                                          ArenaStringPtr* field, Arena* arena);
// Whether the bytes are valid UTF-8; logs the invalid-UTF-8 error when not.
// Nearly every parsed string is ASCII: that test is always inline (left to
// the compiler, it stops being inlined once a generated loop grows, and the
// call costs more than the test), the rest of the check out of line.
bool CheckNonAsciiParsedUtf8(const char* data, int size,
                             const char* field_name);
TVX_ALWAYS_INLINE bool CheckParsedUtf8(const char* data, int size,
                                       const char* field_name) {
  if (TVX_PREDICT_TRUE(Utf8AllAscii(data, size))) return true;
  return CheckNonAsciiParsedUtf8(data, size, field_name);
}

// Packed repeated fields at the position of their length.
[[nodiscard]] const char* ParsePackedInt32(RepeatedField<int>* field, const char* ptr,
                                           ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedEnum(RepeatedField<int>* field, const char* ptr,
                                          ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedUInt32(RepeatedField<unsigned int>* field,
                                            const char* ptr, ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedInt64(RepeatedField<long>* field, const char* ptr,
                                           ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedUInt64(RepeatedField<unsigned long>* field,
                                            const char* ptr, ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedSInt32(RepeatedField<int>* field, const char* ptr,
                                            ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedSInt64(RepeatedField<long>* field, const char* ptr,
                                            ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedBool(RepeatedField<bool>* field, const char* ptr,
                                          ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedFixed32(RepeatedField<unsigned int>* field,
                                             const char* ptr, ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedSFixed32(RepeatedField<int>* field, const char* ptr,
                                              ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedFixed64(RepeatedField<unsigned long>* field,
                                             const char* ptr, ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedSFixed64(RepeatedField<long>* field, const char* ptr,
                                              ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedFloat(RepeatedField<float>* field, const char* ptr,
                                           ChunkedParseInput* input);
[[nodiscard]] const char* ParsePackedDouble(RepeatedField<double>* field, const char* ptr,
                                            ChunkedParseInput* input);

// Unknown fields kept as wire bytes (null `unknown`: only skipped).
[[nodiscard]] const char* ParseUnknownFieldToString(uint32_t tag, std::string* unknown,
                                                    const char* ptr,
                                                    ChunkedParseInput* input);
// Until the end of the input, a 0 tag or an end-group tag.
[[nodiscard]] const char* ParseUnknownFieldsToString(std::string* unknown, const char* ptr,
                                                     ChunkedParseInput* input);
void WriteVarintUnknownToString(uint32_t field_number, uint64_t value,
                                std::string* unknown);
void WriteLengthDelimitedUnknownToString(uint32_t field_number,
                                         const char* data, int size,
                                         std::string* unknown);

[[nodiscard]] inline const char* AppendBytesToString(const char* begin, const char* end,
                                                     std::string* value) {
  value->append(begin, static_cast<size_t>(end - begin));
  return end;
}
void ByteSwap32InPlace(void* word);
void ByteSwap64InPlace(void* word);

}  // namespace internal
}  // namespace veltra::tarvex

#include "veltra/tarvex/chunked_parse_input-inl.h"

#endif  // VELTRA_TARVEX_CHUNKED_PARSE_INPUT_H_
