// The table-driven serializer: presence classes, value encodings, special
// entries and the fatal type codes, through both the stream and the flat
// array forms; and the message helpers of generated code.
#include "veltra/tarvex/table_driven_serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex::internal {
namespace {

using test::Hex;
using test::TestPayload;
using WFL = WireFormatLite;

// A message laid out as generated code would lay it out; the tables below
// address its members by offset.
struct Fields {
  // Has-bit entries give a bit index and no offset for this word, so bits are counted from the
  // start of the struct. It must stay the first member.
  uint32_t has_bits = 0;
  // Holds the field number of the member that is set. Unlike the has-bits, it is found through an
  // offset stored in the entry.
  uint32_t oneof_case = 0;
  int32_t int32_value = 0;
  double double_value = 0;
  float float_value = 0;
  // Starts at the shared empty string, which this struct does not own.
  ArenaStringPtr string_value{EmptyStringAddress()};
  // Borrowed from the test; the destructor leaves it alone.
  const MessageLite* message_value = nullptr;
  std::string direct_string;
  RepeatedField<int> packed;
  // The entry for the packed field carries only the offset of the list, so the serializer finds
  // this size by its place. Keep it directly behind the list.
  int32_t packed_size = 0;
  RepeatedPtrField<std::string> strings;
  InternalMetadata metadata;
  ExtensionSet extensions;

  // These two members do not free what they hold by themselves. Destroy is given the shared
  // default so that it can tell an owned string from the empty one, and the null arena means the
  // string is on the heap.
  ~Fields() {
    string_value.Destroy(ArenaStringPtr::EmptyDefault(), nullptr);
    metadata.Delete<std::string>();
  }
};

// Measures the distance within a live object, so the member has to be passed by reference from
// that same object; a copy would give a meaningless offset.
template <typename Member>
uint32_t OffsetOf(const Fields& f, const Member& member) {
  return static_cast<uint32_t>(reinterpret_cast<const char*>(&member) -
                               reinterpret_cast<const char*>(&f));
}

// Both forms must write the same bytes; returns them.
std::string WriteBoth(const Fields& f, const std::vector<TableFieldEntry>& entries) {
  const auto* base = reinterpret_cast<const uint8_t*>(&f);
  // The array form is given no end pointer and cannot notice an overrun, so the entries of a case
  // must encode to at most 512 bytes.
  uint8_t buffer[512];
  uint8_t* end = SerializeFieldsToArray(base, entries.data(),
                                        static_cast<int>(entries.size()),
                                        false, buffer);
  const std::string array_bytes(buffer, end);
  std::string stream_bytes;
  {
    // The inner block ends the coded stream before the string is read. Until then the string may
    // still include buffer space that was handed out but not filled.
    io::StringOutputStream stream(&stream_bytes);
    io::CodedOutputStream output(&stream);
    SerializeFieldsToCodedStream(base, entries.data(),
                                 static_cast<int>(entries.size()), &output);
  }
  EXPECT_EQ(Hex(array_bytes), Hex(stream_bytes));
  return stream_bytes;
}

// Special entries keep their writer as an untyped pointer, which is called with exactly this
// parameter list. A change of the signature would still compile at the cast in the table, but the
// call would be undefined.
void WriteUnknownThroughSpecial(const uint8_t* base, uint32_t offset,
                                uint32_t tag, uint32_t presence,
                                io::CodedOutputStream* output) {
  WriteLiteUnknownFieldsEntry(base, offset, tag, presence, output);
}

TEST(TableDrivenSerializerTest, PresenceClassesAndEncodings) {
  TestPayload sub;
  sub.set_value(5);
  // The size is computed up front because writing a nested message takes its length prefix from
  // the size cached here: the 02 in "22 02 08 05".
  sub.ByteSize();

  struct Case {
    const char* what;
    // Both steps are lambdas without captures, so that they convert to plain function pointers;
    // what they need comes in as arguments.
    void (*fill)(Fields*, const MessageLite*);
    // Builds the entries once the fields exist.
    std::vector<TableFieldEntry> (*entries)(const Fields&);
    const char* expected;
  };
  const Case cases[] = {
      {"has-bit int32 set, negative",
       [](Fields* f, const MessageLite*) {
         // A negative int32 is sign-extended to 64 bits before it becomes a varint, hence ten
         // bytes: nine of FF and a final 01.
         f->int32_value = -1;
         // Bit 3 matches the 3 in the presence slot of the entry below.
         f->has_bits = 1u << 3;
       },
       [](const Fields& f) {
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.int32_value), 0x08, 3,
              TableTypeCode(WFL::TYPE_INT32, kPresenceHasBit), nullptr}};
       },
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"has-bit clear writes nothing whatever the value",
       [](Fields* f, const MessageLite*) { f->int32_value = 7; },
       [](const Fields& f) {
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.int32_value), 0x08, 3,
              TableTypeCode(WFL::TYPE_INT32, kPresenceHasBit), nullptr}};
       },
       ""},
      {"no-presence double -0.0 is not written",
       [](Fields* f, const MessageLite*) { f->double_value = -0.0; },
       [](const Fields& f) {
         // Negative zero compares equal to zero although its sign bit is set, so it counts as the
         // default. A test of the raw bits would write it.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.double_value), 0x11, 0,
              TableTypeCode(WFL::TYPE_DOUBLE, kPresenceNone), nullptr}};
       },
       ""},
      {"no-presence float -0.0 is not written",
       [](Fields* f, const MessageLite*) { f->float_value = -0.0f; },
       [](const Fields& f) {
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.float_value), 0x15, 0,
              TableTypeCode(WFL::TYPE_FLOAT, kPresenceNone), nullptr}};
       },
       ""},
      {"no-presence double NaN is written",
       [](Fields* f, const MessageLite*) {
         // NaN compares unequal to everything, zero included, so it is never taken for the
         // default. The expected bytes are its bit pattern with the lowest byte first.
         f->double_value = std::numeric_limits<double>::quiet_NaN();
       },
       [](const Fields& f) {
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.double_value), 0x11, 0,
              TableTypeCode(WFL::TYPE_DOUBLE, kPresenceNone), nullptr}};
       },
       "11 00 00 00 00 00 00 F8 7F"},
      {"no-presence empty string is not written, has-bit one is",
       [](Fields* f, const MessageLite*) { f->has_bits = 1; },
       [](const Fields& f) {
         // Both entries name the same empty string and differ only in presence class. Without
         // presence, empty means default and is skipped; with its has-bit set it is written as a
         // tag and a zero length.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.string_value), 0x1A, 0,
              TableTypeCode(WFL::TYPE_STRING, kPresenceNone), nullptr},
             {OffsetOf(f, f.string_value), 0x1A, 0,
              TableTypeCode(WFL::TYPE_STRING, kPresenceHasBit), nullptr}};
       },
       "1A 00"},
      {"string and direct string values",
       [](Fields* f, const MessageLite*) {
         f->string_value.Set(ArenaStringPtr::EmptyDefault(), "ab", nullptr);
         f->direct_string = "c";
       },
       [](const Fields& f) {
         // The first member reaches its string through a pointer, while the second is a
         // std::string lying in the struct itself. The memory at the offset is read differently,
         // so the second needs a type code of its own.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.string_value), 0x1A, 0,
              TableTypeCode(WFL::TYPE_BYTES, kPresenceNone), nullptr},
             {OffsetOf(f, f.direct_string), 0x22, 0,
              TableTypeCode(kFundamentalDirectString, kPresenceNone), nullptr}};
       },
       "1A 02 61 62 22 01 63"},
      {"oneof member written only when the case names it",
       [](Fields* f, const MessageLite*) {
         f->oneof_case = 1;
         f->int32_value = 9;
       },
       [](const Fields& f) {
         // Both entries share one value, as the members of a oneof share storage. The case value 1
         // equals 0x08 >> 3, so the first is written, and 0x10 >> 3 is 2, so the second is not.
         // The sint32 is zigzag-coded: 9 becomes 18, or 0x12.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.int32_value), 0x08, OffsetOf(f, f.oneof_case),
              TableTypeCode(WFL::TYPE_SINT32, kPresenceOneof), nullptr},
             {OffsetOf(f, f.int32_value), 0x10, OffsetOf(f, f.oneof_case),
              TableTypeCode(WFL::TYPE_INT32, kPresenceOneof), nullptr}};
       },
       "08 12"},
      {"packed run uses the stored size; empty writes nothing",
       [](Fields* f, const MessageLite*) {
         f->packed.Add(1);
         f->packed.Add(300);
         // Set by hand, as no size pass runs here: 1 takes one byte and 300 takes two (AC 02). The
         // serializer writes this number as the length without checking it against the elements.
         f->packed_size = 3;
       },
       [](const Fields& f) {
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.packed), 0x22, 0,
              TableTypeCode(WFL::TYPE_UINT32, kPresencePacked), nullptr},
             {OffsetOf(f, f.strings), 0x2A, 0,
              TableTypeCode(WFL::TYPE_STRING, kPresenceRepeated), nullptr}};
       },
       "22 03 01 AC 02"},
      {"repeated elements each with a tag",
       [](Fields* f, const MessageLite*) {
         f->packed.Add(-2);
         *f->strings.Add() = "a";
         *f->strings.Add() = "b";
       },
       [](const Fields& f) {
         // Repeated entries consult no presence slot; the element count alone decides. The
         // fixed-width -2 takes four bytes, lowest first: FE FF FF FF.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.packed), 0x08, 0,
              TableTypeCode(WFL::TYPE_SFIXED32, kPresenceRepeated), nullptr},
             {OffsetOf(f, f.strings), 0x2A, 0,
              TableTypeCode(WFL::TYPE_STRING, kPresenceRepeated), nullptr}};
       },
       "08 FE FF FF FF 2A 01 61 2A 01 62"},
      {"group and message without a table",
       [](Fields* f, const MessageLite* sub) {
         f->message_value = sub;
         f->has_bits = 1;
       },
       [](const Fields& f) {
         // With no table pointer in the entry, the message writes itself. The group is closed by
         // its start tag plus one, 0x0B then 0x0C, and has no length, while the message has a
         // length and no end tag. Under kPresenceNone a non-null pointer is what makes the message
         // present.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.message_value), 0x0B, 0,
              TableTypeCode(WFL::TYPE_GROUP, kPresenceHasBit), nullptr},
             {OffsetOf(f, f.message_value), 0x22, 0,
              TableTypeCode(WFL::TYPE_MESSAGE, kPresenceNone), nullptr}};
       },
       "0B 08 05 0C 22 02 08 05"},
      {"unknown-field bytes through a special entry",
       [](Fields* f, const MessageLite*) {
         *f->metadata.mutable_unknown_fields<std::string>() = "\x08\x01";
       },
       [](const Fields& f) {
         // The pointer slot, which other entries leave null, carries the function to call. The tag
         // and presence values are merely passed on to it, and the offset leads it to the
         // metadata.
         return std::vector<TableFieldEntry>{
             {OffsetOf(f, f.metadata), 0, 0, kSpecialEntryTypeCode,
              reinterpret_cast<const void*>(&WriteUnknownThroughSpecial)}};
       },
       "08 01"},
  };
  for (const Case& c : cases) {
    // Each case gets fresh fields, as the fill functions set only what they need and rely on zeros
    // elsewhere.
    Fields fields;
    c.fill(&fields, &sub);
    EXPECT_EQ(Hex(WriteBoth(fields, c.entries(fields))),
              Hex(test::Bytes(c.expected)))
        << c.what;
  }
}

// The expected text starts with the source position from e.line(), so moving either fatal check
// within the serializer's source changes it. One check prints the type code as its number. The
// other prints the raw tag: 10 is 0x0A, whose field number would be 1.
TEST(TableDrivenSerializerTest, UnsupportedCodesAreFatal) {
  struct Case {
    uint32_t tag;
    uint32_t code;
    std::string expected;
  };
  const Case cases[] = {
      {0x08, 18, "564: Not implemented field number 18"},
      {0x08, 61, "564: Not implemented field number 61"},
      {0x08, 106, "564: Not implemented field number 106"},
      {0x0A, 71, "527: Not implemented field number 10 with type 71"},
      {0x0A, 83, "527: Not implemented field number 10 with type 83"},
  };
  Fields fields;
  for (const Case& c : cases) {
    const std::vector<TableFieldEntry> entries = {{0, c.tag, 0, c.code, nullptr}};
    LogHandler previous = SetLogHandler(nullptr);
    // Stays in place if nothing is thrown, so the failed comparison says what went wrong.
    std::string got = "no fatal record";
    try {
      WriteBoth(fields, entries);
    } catch (const FatalException& e) {
      got = std::to_string(e.line()) + ": " + e.message();
    }
    // Reached whether or not the call threw, because the catch block ends before it; later tests
    // then get the earlier handler back.
    SetLogHandler(previous);
    EXPECT_EQ(got, c.expected);
  }
}

// The range includes its start and excludes its end: of 20, 21 and 22 only 21 is written. Its tag
// is 21 << 3 = 168, the varint A8 01, followed by the value 0x15.
TEST(TableDrivenSerializerTest, ExtensionRangeEntryWritesItsRange) {
  Fields fields;
  std::string bytes;
  {
    io::StringOutputStream stream(&bytes);
    io::CodedOutputStream output(&stream);
    const auto* base = reinterpret_cast<const uint8_t*>(&fields);
    WriteExtensionRangeEntry(&test::TestExtendee::default_instance(), base,
                             OffsetOf(fields, fields.extensions), 21, 22,
                             &output);  // empty set: nothing
    for (int number : {20, 21, 22}) {
      // Each value equals its field number, so the output shows which extension was written.
      fields.extensions.SetInt32(number, WFL::TYPE_INT32, number, nullptr);
    }
    fields.extensions.ByteSize();
    WriteExtensionRangeEntry(&test::TestExtendee::default_instance(), base,
                             OffsetOf(fields, fields.extensions), 21, 22,
                             &output);
  }
  EXPECT_EQ(Hex(bytes), "A8 01 15");
}

TEST(TableDrivenSerializerTest, MessageHelpers) {
  EXPECT_EQ(DuplicateMessageIfNonNull(nullptr), nullptr);
  TestPayload a;
  a.set_value(1);
  TestPayload b;
  *b.mutable_text() = "b";
  // The copy belongs to the caller, so the smart pointer frees it.
  std::unique_ptr<MessageLite> copy(DuplicateMessageIfNonNull(&a));
  EXPECT_EQ(static_cast<TestPayload*>(copy.get())->value(), 1);
  // The contents change places while both objects stay where they are, and presence moves too: the
  // value set in one is absent there afterwards.
  SwapMessagesByCopy(&a, &b);
  EXPECT_FALSE(a.has_value());
  EXPECT_EQ(a.text(), "b");
  EXPECT_EQ(b.value(), 1);

  Arena arena;
  auto* heap = new TestPayload();
  // A heap message given to an arena keeps its address and is freed with the arena, so deleting it
  // here would free it twice.
  EXPECT_EQ(OwnedSubMessageForArena(&arena, heap, nullptr), heap);  // arena owns

  Arena other;
  auto* on_other = test::NewOnArena<TestPayload>(&other);
  on_other->set_value(4);
  // The holder has no arena, while the message lives on one that will free it. Ownership cannot be
  // moved out of an arena, so the result is a heap copy that the caller must delete; the original
  // stays with its arena.
  std::unique_ptr<MessageLite> heap_copy(
      OwnedSubMessageForArena(nullptr, on_other, &other));
  EXPECT_NE(heap_copy.get(), on_other);
  EXPECT_EQ(heap_copy->GetOwningArena(), nullptr);
  EXPECT_EQ(static_cast<TestPayload*>(heap_copy.get())->value(), 4);

  // Raw storage with the type's alignment, so that the message can be built in place without an
  // allocation of its own.
  alignas(TestPayload) unsigned char storage[sizeof(TestPayload)];
  auto* in_place = new (storage) TestPayload();
  *in_place->mutable_text() = std::string(100, 'x');  // heap buffer to free
  // Runs the destructor and leaves the storage alone; a delete would be undefined on stack memory.
  // The 100 characters exceed the usual inline string buffer, so a skipped destructor would show
  // up as a leak in a leak checker.
  DestroyMessageInPlace(in_place);
}

}  // namespace
}  // namespace veltra::tarvex::internal
