// Message sets over a coded stream against the chunked parsers: one table of
// item inputs parsed into dataset 3's message-set type Message0, generated
// and dynamic, from a flat array and from a stream lent in small blocks;
// the flat-array item writer; and declared lengths far beyond the bytes
// present, which fail without allocating what they declare.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime reports every allocation to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
// Without this macro the length test still runs its parses and checks that they fail, but every
// measured size is 0, so its size bounds hold trivially.
#define TVX_TEST_TRACKS_ALLOCATIONS 1
#endif

namespace {

using ::veltra::tarvex::DynamicMessageFactory;
using ::veltra::tarvex::Message;
using ::veltra::tarvex::ReflectiveWireFormat;
using ::veltra::tarvex::UnknownFieldSet;
using ::veltra::tarvex::io::ArrayInputStream;
using ::veltra::tarvex::io::CodedInputStream;
namespace m3 = ::benchmarks::veltra_message3;

// Emits seven bits per byte, lowest group first, with the top bit set on every byte but the last.
// The cast to char keeps just the low eight bits of value | 0x80. For 999 (0x3E7) the loop writes
// E7, then the last line writes 07; 0 skips the loop and gives the single byte 00.
std::string Varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out += static_cast<char>(value | 0x80);
  out += static_cast<char>(value);
  return out;
}
// 0x0B and 0x0C are the start-group and end-group tags of field 1. The body is not checked, so
// callers can leave out, repeat or reorder what belongs inside.
std::string Item(const std::string& body) { return "\x0B" + body + "\x0C"; }
// 0x10 is the tag of field 2 as a varint.
std::string TypeId(uint64_t id) { return "\x10" + Varint(id); }
// 0x1A is the tag of field 3, length-delimited. The length is derived from the bytes, so cases
// with a false length spell out the tag and length by hand instead.
std::string Payload(const std::string& bytes) { return "\x1A" + Varint(bytes.size()) + bytes; }

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// Message9122 (two floats) is registered as item 120398939 of Message0.
constexpr uint32_t kKnownId = 120398939;
// The explicit length 5 is needed because the literal holds zero bytes; without it the string
// would end after the tag. 0x0D is 1 << 3 | 5, a fixed 32-bit value in field 1, and the four bytes
// after it are 0x3F800000 in little-endian order.
const std::string kField1IsOne("\x0D\x00\x00\x80\x3F", 5);   // field9132 = 1.0
const std::string kField2IsTwo("\x15\x00\x00\x00\x40", 5);   // field9133 = 2.0
constexpr uint32_t kUnknownId = 999;                         // in range, not registered
// Fits in an int even with the small margin added for a stream limit below, so the cast there does
// not overflow.
constexpr uint64_t kHuge = 900'000'000;
const std::string kEightBytes(8, '\x01');

struct Case {
  // Doubles as a selector: the allocation test picks the cases whose name contains "oversized" and
  // expects each of them to fail.
  const char* name;
  std::string bytes;
};

// The table holds no verdicts. The agreement test takes the generated chunked parse as the
// expected outcome for each row, so a new row needs just a name and its bytes.
std::vector<Case> MessageSetCases() {
  return {
      {"type id first", Item(TypeId(kKnownId) + Payload(kField1IsOne))},
      {"payload first", Item(Payload(kField1IsOne) + TypeId(kKnownId))},
      {"two items of one id merge",
       Item(TypeId(kKnownId) + Payload(kField1IsOne)) + Item(Payload(kField2IsTwo) + TypeId(kKnownId))},
      {"two ids after one payload", Item(Payload(kField1IsOne) + TypeId(kKnownId) + TypeId(kUnknownId))},
      {"id, payload, id, payload", Item(TypeId(kKnownId) + Payload(kField1IsOne) + TypeId(kUnknownId) +
                                        Payload(kField2IsTwo))},
      {"unknown id first", Item(TypeId(kUnknownId) + Payload(kField1IsOne))},
      {"unknown id after payload", Item(Payload(kField1IsOne) + TypeId(kUnknownId))},
      {"largest type id", Item(TypeId(0xFFFFFFFFu) + Payload(kField1IsOne))},
      {"type id 0 after payload", Item(Payload(kField1IsOne) + TypeId(0))},
      {"payload without type id", Item(Payload(kField1IsOne))},
      {"empty item", Item("")},
      {"other field inside an item", Item("\x28\x07" + TypeId(kKnownId) + Payload(kField1IsOne))},
      {"plain unknown field in the body", "\x20\x01" + Item(TypeId(kKnownId) + Payload(kField1IsOne))},
      {"extension as a plain field", Varint(uint64_t{kKnownId} << 3 | 2) + Varint(5) + kField1IsOne},
      {"plain extension field cut short",
       Varint(uint64_t{kKnownId} << 3 | 2) + Varint(10) + kField1IsOne},
      {"empty input", ""},
      {"item without end tag", "\x0B" + TypeId(kKnownId) + Payload(kField1IsOne)},
      {"item closed by another end tag", "\x0B" + TypeId(kKnownId) + "\x14"},
      {"truncated payload", "\x0B" + TypeId(kKnownId) + "\x1A\x05\x0D\x00"},
      {"malformed payload content", Item(TypeId(kKnownId) + Payload(std::string("\x0D\x00", 2)))},
      {"eleven-byte type id", "\x0B\x10" + std::string(10, '\xFF') + "\x01" + "\x0C"},
      {"stray 0 tag", std::string(1, '\0')},
      {"stray end-group tag", "\x0C"},
      {"oversized payload after id", "\x0B" + TypeId(kKnownId) + "\x1A" + Varint(kHuge) + kEightBytes},
      {"oversized payload first", "\x0B\x1A" + Varint(kHuge) + kEightBytes},
      {"oversized payload of unknown id", "\x0B" + TypeId(kUnknownId) + "\x1A" + Varint(kHuge) + kEightBytes},
  };
}

// How one parser fared: whether it succeeded and, if so, what it writes.
struct Outcome {
  bool ok;
  // Left empty on failure, so two failed parses compare equal whatever each had stored before it
  // stopped.
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

// Lets a failed EXPECT_EQ show the bytes in hex. The loop variable is unsigned so that 0xFF prints
// as ff and not as a sign-extended ffffffff, and std::dec undoes std::hex, which would otherwise
// stick to the stream.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << (outcome.ok ? "ok " : "failed ");
  for (unsigned char c : outcome.bytes) out << std::hex << static_cast<int>(c) << ' ';
  return out << std::dec;
}

// A coded input over `bytes`: a flat array, or a stream lent in blocks of
// `block` bytes.
struct CodedInput {
  // Refers to `bytes` without copying, so the string must outlive this object. With block 0 the
  // coded input reads the array directly and `stream` stays unused.
  CodedInput(const std::string& bytes, int block)
      : stream(bytes.data(), static_cast<int>(bytes.size()), block > 0 ? block : -1),
        input(block > 0 ? std::make_unique<CodedInputStream>(&stream)
                        : std::make_unique<CodedInputStream>(
                              reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()))) {}
  // Must be declared before `input`, which points at it: members are built in this order and
  // destroyed in reverse.
  ArrayInputStream stream;
  std::unique_ptr<CodedInputStream> input;
};

Outcome GeneratedChunked(const std::string& bytes) {
  m3::Message0 message;
  const bool ok = message.ParseFromString(bytes);
  return {ok, ok ? Serialize(message) : ""};
}

Outcome GeneratedCoded(const std::string& bytes, int block) {
  m3::Message0 message;
  CodedInput in(bytes, block);
  // Calls the extension set directly, past the message's own parse. Unknown items go to this same
  // message's unknown fields so that Serialize writes them too. Nothing is checked afterwards, so
  // the return value alone must carry the verdict, for a stray end tag as well.
  const bool ok = message.mutable_extension_set()->ParseMessageSetFromCodedStream(
      in.input.get(), &m3::Message0::default_instance(),
      message.GetReflection()->UnknownFieldsForWrite(&message));
  return {ok, ok ? Serialize(message) : ""};
}

// The prototype belongs to the caller's factory, which must outlive the call; the new instance is
// owned here.
Outcome DynamicChunked(const Message& prototype, const std::string& bytes) {
  std::unique_ptr<Message> message(prototype.NewInstance());
  const bool ok = message->ParseFromString(bytes);
  return {ok, ok ? Serialize(*message) : ""};
}

Outcome DynamicCoded(const Message& prototype, const std::string& bytes, int block) {
  std::unique_ptr<Message> message(prototype.NewInstance());
  CodedInput in(bytes, block);
  // A top-level parse must end at the end of the input, not on an end tag.
  const bool ok = ReflectiveWireFormat::ParseFromCodedStream(in.input.get(), message.get()) &&
                  in.input->ConsumedEntireMessage();
  return {ok, ok ? Serialize(*message) : ""};
}

TEST(MessageSetCodedStream, AgreesWithTheChunkedParsers) {
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(m3::Message0::default_instance().GetDescriptor());
  ASSERT_NE(prototype, nullptr);
  for (const Case& c : MessageSetCases()) {
    SCOPED_TRACE(c.name);
    const Outcome expected = GeneratedChunked(c.bytes);
    // Dynamic messages write the same items as the generated class.
    EXPECT_EQ(DynamicChunked(*prototype, c.bytes), expected);
    // 0 is the flat array; 1 puts a block boundary between all bytes; 3 cuts inside values. In
    // "type id first" the first block is 0B 10 and one byte of the four-byte type id, so the id
    // must be pieced together from two blocks.
    for (int block : {0, 1, 3}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(GeneratedCoded(c.bytes, block), expected);
      EXPECT_EQ(DynamicCoded(*prototype, c.bytes, block), expected);
    }
  }
}

TEST(MessageSetCodedStream, ItemsReachTheirExtensionOrStayUnknown) {
  m3::Message0 message;
  // The first item has its payload before its id, so the payload must be held until the id tells
  // where it belongs.
  const std::string bytes = Item(Payload(kField1IsOne) + TypeId(kKnownId)) +
                            Item(TypeId(kKnownId) + Payload(kField2IsTwo)) +
                            Item(Payload(kField1IsOne) + TypeId(0xFFFFFFFFu));
  CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()));
  UnknownFieldSet* unknown = message.GetReflection()->UnknownFieldsForWrite(&message);
  ASSERT_TRUE(message.mutable_extension_set()->ParseMessageSetFromCodedStream(
      &input, &m3::Message0::default_instance(), unknown));
  // One value holds both floats, which shows that the second item merged into the first instead of
  // replacing it.
  const m3::Message9122& value = message.GetExtension(m3::Message9122::field9134);
  EXPECT_EQ(value.field9132(), 1.0f);
  EXPECT_EQ(value.field9133(), 2.0f);
  // A count of 1 also shows that the two items with the registered id left nothing here.
  ASSERT_EQ(unknown->field_count(), 1);
  EXPECT_EQ(unknown->field(0).number, 0xFFFFFFFFu);
  // The stored value is the payload's content alone, without its 0x1A tag and length.
  EXPECT_EQ(*unknown->field(0).value.length_delimited, kField1IsOne);
}

TEST(MessageSetCodedStream, ArrayWriterMatchesTheStreamedWriter) {
  m3::Message0 message;
  message.MutableExtension(m3::Message9122::field9134)->set_field9133(-3.5f);
  message.MutableExtension(m3::Message1327::field1373)->add_field1369();
  // Sets nothing inside the extension, so the writers also meet an item that is present but empty.
  message.MutableExtension(m3::Message3672::field3737);
  const std::string streamed = Serialize(message);
  const veltra::tarvex::internal::ExtensionSet& set = *message.mutable_extension_set();
  // The array writer is given no end pointer, so the buffer must have the full computed size
  // before the call.
  std::string array(set.MessageSetByteSize(), '\0');
  uint8_t* begin = reinterpret_cast<uint8_t*>(array.data());
  // The returned pointer is one past the last byte written; equality means the size computation
  // and the writer agree.
  EXPECT_EQ(set.WriteMessageSetToArray(begin), begin + array.size());
  EXPECT_EQ(array, streamed);
}

#if defined(TVX_TEST_TRACKS_ALLOCATIONS)
// A global because the hooks are plain function pointers and cannot carry state.
size_t largest_allocation = 0;
// Keeps the maximum, not the sum, so many small allocations do not add up to a failure. It must
// not allocate, since it runs inside the allocator.
void RecordAllocation(const volatile void*, size_t size) {
  if (size > largest_allocation) largest_allocation = size;
}
void IgnoreFree(const volatile void*) {}
#endif

// Runs `parse` and returns the largest single allocation it made (0 when
// the build cannot tell).
template <typename Parse>
size_t LargestAllocationOf(Parse parse) {
#if defined(TVX_TEST_TRACKS_ALLOCATIONS)
  // Reset for each measurement, so an earlier, larger result does not carry over.
  largest_allocation = 0;
  __sanitizer_install_malloc_and_free_hooks(RecordAllocation, IgnoreFree);
  parse();
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
  return largest_allocation;
#else
  parse();
  return 0;
#endif
}

TEST(MessageSetCodedStream, DeclaredLengthsBeyondTheInputAllocateNothingLikeThem) {
  // 1 MiB leaves room for ordinary buffers yet is over 800 times smaller than the declared
  // 900,000,000 bytes.
  constexpr size_t kMost = 1 << 20;
  // The payload of an unknown type id, read by the skipper from a stream
  // inside a limit that the declaration fits (a limit proves nothing).
  const std::string payload = Varint(kHuge) + kEightBytes;
  for (bool keep : {true, false}) {
    UnknownFieldSet set;
    veltra::tarvex::internal::MessageSetFieldSkipper skipper(keep ? &set : nullptr);
    EXPECT_LT(LargestAllocationOf([&] {
                // Starts at the length, since the skipper is called with the payload's tag already
                // read.
                CodedInput in(payload, 4);
                // The length takes 5 bytes, so the declared field ends at 900,000,005, inside the
                // limit of 900,000,016. Only running out of input can make the call fail.
                in.input->PushLimit(static_cast<int>(kHuge + 16));
                EXPECT_FALSE(skipper.SkipMessageSetPayload(in.input.get(), kUnknownId));
              }),
              kMost);
  }
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(m3::Message0::default_instance().GetDescriptor());
  for (const Case& c : MessageSetCases()) {
    // Selection is by name, so renaming such a case silently drops it from this test.
    if (std::string(c.name).find("oversized") == std::string::npos) continue;
    SCOPED_TRACE(c.name);
    for (int block : {0, 4}) {
      EXPECT_LT(LargestAllocationOf([&] { EXPECT_FALSE(GeneratedCoded(c.bytes, block).ok); }), kMost);
      EXPECT_LT(LargestAllocationOf([&] { EXPECT_FALSE(DynamicCoded(*prototype, c.bytes, block).ok); }),
                kMost);
    }
  }
  // A message-set extension of Message16945 whose declared length reaches
  // far past the input, with the string inside it declared as long.
  const std::string nested = "\xBA\x0D" + Varint(kHuge) + Item(TypeId(kUnknownId) + "\x1A" +
                                                               Varint(kHuge - 20) + kEightBytes);
  const Message* outer = factory.GetPrototype(m3::Message16945::default_instance().GetDescriptor());
  // The inner length fits the outer one: 10 bytes of tags, id and length plus 899,999,980 stay
  // below 900,000,000. The failure therefore has to come from the missing bytes, not from a clash
  // between the two lengths.
  EXPECT_LT(LargestAllocationOf([&] { EXPECT_FALSE(DynamicCoded(*outer, nested, 4).ok); }), kMost);
}

}  // namespace
