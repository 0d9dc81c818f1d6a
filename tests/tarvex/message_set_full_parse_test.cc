// Extension fields and message-set items of full messages (unknown fields in
// an UnknownFieldSet) parsed from the chunked input, through two generated
// classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedParseInput;
using internal::ChunkedSerializeOutput;
using internal::ExtensionSet;
using internal::WireFormatLite;
using test::Bytes;
using test::Hex;
using test::Item;
using test::Payload;
using test::TestPayload;
using test::TestRequiredPayload;
using test::TypeId;

// Numbers 1 to 99 are extension numbers; the rest are plain unknown fields.
using FullExtendee = ::tvxtest::FullExtendee;
// A message-set type.
using FullMessageSet = ::tvxtest::FullMessageSet;

const UnknownFieldSet& UnknownOf(const Message& message) {
  return message.GetReflection()->UnknownFieldsOrEmpty(message);
}

bool IsOneOrTwo(int value) { return value == 1 || value == 2; }

constexpr int kPayloadId = 1000;   // TestPayload
constexpr int kNestedSetId = 2000;  // FullMessageSet itself
constexpr int kSetInt32 = 5;       // an int32 extension of the message set
constexpr int kRequiredId = 1500;  // TestRequiredPayload: field 1 required
// More message extensions of the message set than Clear has classes of
// records (32): kManyIdsFirst and the ids after it.
constexpr int kManyIdsFirst = 3000;
constexpr int kManyIds = 70;
// More message extensions than the flat form of a set holds (256 records).
constexpr int kLargeIdsFirst = 10000;
constexpr int kLargeIds = 300;

void RegisterFullExtensions() {
  static const bool registered = [] {
    const MessageLite* e = &FullExtendee::default_instance();
    const MessageLite* payload = &TestPayload::default_instance();
    ExtensionSet::RegisterExtension(e, 1, WireFormatLite::TYPE_INT32, false, false);
    ExtensionSet::RegisterExtension(e, 2, WireFormatLite::TYPE_INT32, true, false);
    ExtensionSet::RegisterEnumExtension(e, 3, WireFormatLite::TYPE_ENUM, false, false, &IsOneOrTwo);
    ExtensionSet::RegisterEnumExtension(e, 4, WireFormatLite::TYPE_ENUM, true, true, &IsOneOrTwo);
    ExtensionSet::RegisterMessageExtension(e, 5, WireFormatLite::TYPE_GROUP, false, false, payload);
    ExtensionSet::RegisterMessageExtension(e, 6, WireFormatLite::TYPE_MESSAGE, true, false, payload);
    ExtensionSet::RegisterExtension(e, 7, WireFormatLite::TYPE_STRING, false, false);
    ExtensionSet::RegisterExtension(e, 8, WireFormatLite::TYPE_SINT64, false, false);
    ExtensionSet::RegisterExtension(e, 9, WireFormatLite::TYPE_FIXED32, true, true);

    const MessageLite* ms = &FullMessageSet::default_instance();
    ExtensionSet::RegisterMessageExtension(ms, kPayloadId, WireFormatLite::TYPE_MESSAGE, false, false,
                                           payload);
    ExtensionSet::RegisterMessageExtension(ms, kNestedSetId, WireFormatLite::TYPE_MESSAGE, false,
                                           false, ms);
    // Not something a schema may declare for a message set, but the
    // registry accepts it: an item naming it must not be read as packed
    // data or as a message.
    ExtensionSet::RegisterExtension(ms, kSetInt32, WireFormatLite::TYPE_INT32, true, false);
    ExtensionSet::RegisterMessageExtension(ms, kRequiredId, WireFormatLite::TYPE_MESSAGE, false,
                                           false, &TestRequiredPayload::default_instance());
    for (int id = kManyIdsFirst; id < kManyIdsFirst + kManyIds; ++id) {
      ExtensionSet::RegisterMessageExtension(ms, id, WireFormatLite::TYPE_MESSAGE, false, false,
                                             payload);
    }
    for (int id = kLargeIdsFirst; id < kLargeIdsFirst + kLargeIds; ++id) {
      ExtensionSet::RegisterMessageExtension(ms, id, WireFormatLite::TYPE_MESSAGE, false, false,
                                             payload);
    }
    return true;
  }();
  (void)registered;
}

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// Parses flat and through a stream of one-byte chunks; both must agree.
template <typename T>
bool ParseBoth(const std::string& bytes, T* message) {
  const bool flat = message->ParsePartialFromString(bytes);
  const std::string flat_bytes = flat ? Serialize(*message) : "";
  T chunked;
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
  const bool streamed = chunked.ParsePartialFromZeroCopyStream(&stream);
  EXPECT_EQ(flat, streamed) << Hex(bytes);
  if (flat && streamed) {
    EXPECT_EQ(Hex(flat_bytes), Hex(Serialize(chunked)));
  }
  return flat;
}

class FullExtensionParseTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFullExtensions(); }
};

TEST_F(FullExtensionParseTest, ExtensionFieldsAndWhatStaysUnknown) {
  FullExtendee m;
  const std::string bytes = Bytes(
      "08 96 01"           // 1: int32 150
      "0A 01 07"           // 1 with wire type 2: singular, so unknown
      "10 03 12 02 04 05"  // 2: repeated int32, unpacked then packed
      "18 02"              // 3: declared enum number
      "18 FF FF FF FF FF FF FF FF FF 01"  // 3: undeclared (-1), kept whole
      "22 03 01 63 02"     // 4: packed enum 1, 99, 2
      "2B 08 2A 2C"        // 5: group {1: 42}
      "32 02 08 07 32 00"  // 6: two messages
      "3A 02 68 69"        // 7: "hi"
      "40 03"              // 8: sint64 -2
      "4A 04 01 00 00 00 4D 02 00 00 00"  // 9: fixed32 packed and not
      "58 09"              // 11: in the range, not declared
      "A0 06 01");         // 100: outside the extension numbers
  ASSERT_TRUE(ParseBoth(bytes, &m));
  const ExtensionSet& s = m.extension_set();
  EXPECT_EQ(s.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 150);
  ASSERT_EQ(s.RepeatedSize(2, WireFormatLite::TYPE_INT32), 3);
  EXPECT_EQ(s.GetRepeatedInt32(2, WireFormatLite::TYPE_INT32, 0), 3);
  EXPECT_EQ(s.GetRepeatedInt32(2, WireFormatLite::TYPE_INT32, 2), 5);
  EXPECT_EQ(s.GetEnum(3, WireFormatLite::TYPE_ENUM, 0), 2);
  ASSERT_EQ(s.RepeatedSize(4, WireFormatLite::TYPE_ENUM), 2);
  EXPECT_EQ(s.GetRepeatedEnum(4, WireFormatLite::TYPE_ENUM, 1), 2);
  EXPECT_EQ(
      static_cast<const TestPayload&>(s.GetMessage(5, TestPayload::default_instance())).value(),
      42);
  ASSERT_EQ(s.RepeatedMessagesSize(6, WireFormatLite::TYPE_MESSAGE,
                                   &TestPayload::default_instance(), nullptr),
            2);
  EXPECT_EQ(static_cast<const TestPayload&>(s.GetRepeatedMessage(6, WireFormatLite::TYPE_MESSAGE,
                                                                 &TestPayload::default_instance(),
                                                                 nullptr, 0))
                .value(),
            7);
  EXPECT_EQ(s.GetString(7, WireFormatLite::TYPE_STRING, ""), "hi");
  EXPECT_EQ(s.GetInt64(8, WireFormatLite::TYPE_SINT64, 0), -2);
  ASSERT_EQ(s.RepeatedSize(9, WireFormatLite::TYPE_FIXED32), 2);
  EXPECT_EQ(s.GetRepeatedUInt32(9, WireFormatLite::TYPE_FIXED32, 1), 2u);

  const UnknownFieldSet& u = UnknownOf(m);
  ASSERT_EQ(u.field_count(), 5);
  EXPECT_EQ(u.field(0).number, 1u);
  EXPECT_EQ(u.field(0).kind, UnknownFieldEntry::KIND_LENGTH_DELIMITED);
  EXPECT_EQ(*u.field(0).value.length_delimited, "\x07");
  EXPECT_EQ(u.field(1).number, 3u);
  EXPECT_EQ(u.field(1).value.varint, ~uint64_t{0});
  EXPECT_EQ(u.field(2).number, 4u);
  EXPECT_EQ(u.field(2).value.varint, 99u);
  EXPECT_EQ(u.field(3).number, 11u);
  EXPECT_EQ(u.field(4).number, 100u);
}

TEST_F(FullExtensionParseTest, MalformedExtensionFieldsFail) {
  const char* const cases[] = {
      "2B 08 2A 34",                       // group 5 closed by the end tag of 6
      "2B 08 2A",                          // group never closed
      "32 05 08 07",                       // message longer than the input
      "32 FF FF FF FF 07 08 07",           // huge declared length
      "3A FF FF FF FF 0F",                 // string length past 32 bits
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // 11-byte varint
      "22 02 01 FF",                       // packed enum ends inside a varint
      "58",                                // tag without its value
  };
  for (const char* hex : cases) {
    FullExtendee m;
    EXPECT_FALSE(ParseBoth(Bytes(hex), &m)) << hex;
  }
}

TEST_F(FullExtensionParseTest, NestedGroupsSpendTheBudget) {
  // Group extension 5 of TestPayload cannot nest; unknown groups can.
  std::string deep;
  for (int i = 0; i < 150; ++i) deep += "\x5B";  // start group 11
  for (int i = 0; i < 150; ++i) deep += "\x5C";
  FullExtendee m;
  EXPECT_FALSE(m.ParsePartialFromString(deep));
  std::string shallow;
  for (int i = 0; i < 50; ++i) shallow += "\x5B";
  for (int i = 0; i < 50; ++i) shallow += "\x5C";
  EXPECT_TRUE(m.ParsePartialFromString(shallow));
  EXPECT_EQ(Serialize(m), shallow);
}

TEST_F(FullExtensionParseTest, MessageSetItemsInEitherOrder) {
  const std::string canonical = Item(TypeId(kPayloadId) + Bytes("1A 02 08 01"));
  const std::string payload_first = Item(Bytes("1A 02 08 01") + TypeId(kPayloadId));
  for (const std::string& bytes : {canonical, payload_first}) {
    FullMessageSet m;
    ASSERT_TRUE(ParseBoth(bytes, &m)) << Hex(bytes);
    EXPECT_EQ(static_cast<const TestPayload&>(
                  m.extension_set().GetMessage(kPayloadId, TestPayload::default_instance()))
                  .value(),
              1);
    EXPECT_TRUE(UnknownOf(m).empty());
    EXPECT_EQ(Hex(Serialize(m)), Hex(canonical));
  }
}

// One message reused over payloads whose items come in every order: a
// reused set finds the record of the next item where the last one ended,
// and must still read each payload as a new message does, whether that
// guess holds (ascending items), misses (descending, repeated or new type
// ids) or meets an item that is not a singular message extension.
TEST_F(FullExtensionParseTest, ReusedMessageSetReadsItemsInAnyOrderAsANewOneDoes) {
  const auto payload = [](int value) {
    return Payload(Bytes("08") + std::string(1, static_cast<char>(value)));
  };
  const std::string nested = Payload(Item(TypeId(kPayloadId) + payload(9)));
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"ascending", Item(TypeId(kPayloadId) + payload(1)) + Item(TypeId(kNestedSetId) + nested)},
      {"descending", Item(TypeId(kNestedSetId) + nested) + Item(TypeId(kPayloadId) + payload(2))},
      {"same type id twice", Item(TypeId(kPayloadId) + payload(3)) +
                                 Item(TypeId(kPayloadId) + payload(4))},
      {"unknown type id between", Item(TypeId(kPayloadId) + payload(5)) +
                                      Item(TypeId(1001) + payload(6)) +
                                      Item(TypeId(kNestedSetId) + nested)},
      {"message before type id", Item(payload(7) + TypeId(kPayloadId)) +
                                     Item(TypeId(kNestedSetId) + nested)},
      {"repeated scalar extension", Item(TypeId(kSetInt32) + Bytes("1A 01 05")) +
                                        Item(TypeId(kPayloadId) + payload(8))},
      {"only the nested set", Item(TypeId(kNestedSetId) + nested)},
      {"empty", ""},
  };
  FullMessageSet reused;
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      FullMessageSet fresh;
      const bool fresh_ok = fresh.ParsePartialFromString(c.bytes);
      ASSERT_EQ(reused.ParsePartialFromString(c.bytes), fresh_ok);
      EXPECT_EQ(Hex(Serialize(reused)), Hex(Serialize(fresh)));
      for (const int id : {kPayloadId, kNestedSetId}) {
        EXPECT_EQ(reused.extension_set().Has(id), fresh.extension_set().Has(id)) << id;
      }
      EXPECT_EQ(UnknownOf(reused).field_count(), UnknownOf(fresh).field_count());
    }
  }
}

// A reused message set that keeps more records than Clear has classes (so a
// class holds several) and reads a different choice of them each time, in
// ascending order and shuffled: it still reads each payload as a new one does.
TEST_F(FullExtensionParseTest, ReusedMessageSetWithManyRecordsReadsAsANewOne) {
  FullMessageSet reused;
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> ids;
    for (int id = kManyIdsFirst; id < kManyIdsFirst + kManyIds; ++id) {
      if (next() % 4 == 0 || round == 0) ids.push_back(id);
    }
    if (round % 2 == 1) {
      for (size_t i = ids.size(); i > 1; --i) std::swap(ids[i - 1], ids[next() % i]);
    }
    std::string bytes;
    for (const int id : ids) {
      bytes += Item(TypeId(id) + Payload(Bytes("08") + std::string(1, static_cast<char>(id % 100))));
    }
    FullMessageSet fresh;
    ASSERT_TRUE(fresh.ParsePartialFromString(bytes));
    ASSERT_TRUE(reused.ParsePartialFromString(bytes));
    EXPECT_EQ(Hex(Serialize(reused)), Hex(Serialize(fresh)));
    for (int id = kManyIdsFirst; id < kManyIdsFirst + kManyIds; ++id) {
      EXPECT_EQ(reused.extension_set().Has(id), fresh.extension_set().Has(id)) << id;
    }
  }
  EXPECT_EQ(reused.extension_set().flat_size(), kManyIds);
}

// A reused message set that has seen more type ids than the flat form holds
// keeps its records in map mode; payload after payload of a few items (an
// empty one of a type with a required field among them), it reads, sizes,
// judges and writes each as a new message does, flat and in one-byte
// chunks, and so do a Swap, a copy and a merge of it; a Clear leaves nothing.
TEST_F(FullExtensionParseTest, ReusedMessageSetBeyondTheFlatFormActsAsANewOne) {
  std::string all;
  for (int id = kLargeIdsFirst; id < kLargeIdsFirst + kLargeIds; ++id) {
    all += Item(TypeId(id) + Payload(Bytes("08 01")));
  }
  uint32_t seed = 11;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "one-byte chunks" : "flat");
    FullMessageSet reused;
    ASSERT_TRUE(reused.ParsePartialFromString(all));
    ASSERT_TRUE(reused.extension_set().is_large());
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      std::vector<int> ids;
      for (int n = static_cast<int>(next() % 4); n > 0; --n) {
        ids.push_back(kLargeIdsFirst + static_cast<int>(next() % kLargeIds));
      }
      if (round % 3 == 0) ids.push_back(kRequiredId);
      std::string bytes;
      for (const int id : ids) {
        bytes += id == kRequiredId ? Item(TypeId(id) + Bytes("1A 00"))
                                   : Item(TypeId(id) + Payload(Bytes("08") +
                                                               std::string(1, char(id % 100))));
      }
      FullMessageSet fresh;
      ASSERT_TRUE(fresh.ParsePartialFromString(bytes));
      io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
      ASSERT_TRUE(chunked ? reused.ParsePartialFromZeroCopyStream(&stream)
                          : reused.ParsePartialFromString(bytes));
      const std::string expected = Hex(Serialize(fresh));
      EXPECT_EQ(Hex(Serialize(reused)), expected);
      EXPECT_EQ(reused.ByteSize(), fresh.ByteSize());
      EXPECT_EQ(reused.IsInitialized(), fresh.IsInitialized());
      EXPECT_EQ(reused.extension_set().NumExtensions(), fresh.extension_set().NumExtensions());
      for (const int id : ids) EXPECT_TRUE(reused.extension_set().Has(id)) << id;

      FullMessageSet copy;
      copy.CopyFrom(reused);
      EXPECT_EQ(Hex(Serialize(copy)), expected);
      FullMessageSet merged;
      ASSERT_TRUE(merged.ParsePartialFromString(all));
      merged.Clear();
      merged.MergeFromMessage(reused);
      EXPECT_EQ(Hex(Serialize(merged)), expected);
      FullMessageSet swapped;
      swapped.SwapContents(&reused);
      EXPECT_EQ(Hex(Serialize(swapped)), expected);
      EXPECT_EQ(Serialize(reused), "");
      swapped.SwapContents(&reused);
      EXPECT_EQ(Hex(Serialize(reused)), expected);
      // With a message on an arena, the sets swap by copying.
      Arena arena;
      auto* on_arena = Arena::CreateMaybeMessage<FullMessageSet>(&arena);
      reused.GetReflection()->Swap(&reused, on_arena);
      EXPECT_EQ(Hex(Serialize(*on_arena)), expected);
      reused.GetReflection()->Swap(&reused, on_arena);
      EXPECT_EQ(Hex(Serialize(reused)), expected);
    }
    reused.Clear();
    EXPECT_EQ(reused.extension_set().NumExtensions(), 0);
    EXPECT_EQ(reused.ByteSize(), 0u);
    EXPECT_TRUE(reused.IsInitialized());
  }
}

// A reused message set takes the item of a type id whose singular message
// record it already holds without asking the registry, but only for a record
// the registry's own route made (its descriptor null). A record made
// through reflection or a pool carries its field's descriptor, and whether
// its item is an extension is still the registry's answer: an unregistered
// type id, or one registered only for another containing type, stays
// unknown although the set holds a record under it. Flat and in one-byte
// chunks, against a new message.
TEST_F(FullExtensionParseTest, ItemsOfRecordsMadeOutsideTheRegistryAreStillLookedUp) {
  constexpr int kUnregistered = 1001;
  constexpr int kOtherTypesId = 6;  // a message extension of FullExtendee only
  // Any field's descriptor marks a record the way reflection's would.
  const FieldDescriptor* descriptor = TestPayload::default_instance().GetDescriptor()->field(0);
  const auto payload = [](int value) {
    return Payload(Bytes("08") + std::string(1, static_cast<char>(value)));
  };
  const std::string items[] = {
      Item(TypeId(kOtherTypesId) + payload(1)) + Item(TypeId(kPayloadId) + payload(2)) +
          Item(TypeId(kUnregistered) + payload(3)),
      Item(TypeId(kUnregistered) + payload(4)) + Item(TypeId(kPayloadId) + payload(5)),
      Item(TypeId(kPayloadId) + payload(6)) + Item(TypeId(kOtherTypesId) + payload(7)) +
          Item(TypeId(kPayloadId) + payload(8)),
      Item(payload(9) + TypeId(kUnregistered)) + Item(TypeId(kOtherTypesId) + payload(10)),
  };
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "one-byte chunks" : "flat");
    FullMessageSet reused;
    ExtensionSet* set = reused.mutable_extension_set();
    for (const int id : {kOtherTypesId, kPayloadId, kUnregistered}) {
      set->MutableMessage(id, WireFormatLite::TYPE_MESSAGE, TestPayload::default_instance(),
                          descriptor);
    }
    for (int round = 0; round < 2; ++round) {
      for (const std::string& bytes : items) {
        SCOPED_TRACE(Hex(bytes));
        FullMessageSet fresh;
        ASSERT_TRUE(fresh.ParsePartialFromString(bytes));
        io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 1);
        ASSERT_TRUE(chunked ? reused.ParsePartialFromZeroCopyStream(&stream)
                            : reused.ParsePartialFromString(bytes));
        EXPECT_EQ(Hex(Serialize(reused)), Hex(Serialize(fresh)));
        for (const int id : {kOtherTypesId, kPayloadId, kUnregistered}) {
          EXPECT_EQ(reused.extension_set().Has(id), fresh.extension_set().Has(id)) << id;
        }
        EXPECT_EQ(UnknownOf(reused).field_count(), UnknownOf(fresh).field_count());
      }
    }
  }
}

// A reused message set steps over an empty item whose type has no required
// fields, which it learns on the record's first empty item; an empty item
// of a type with required fields still runs that type's field loop, so the
// verdict stays that of a new message, payload after payload, flat and in
// chunks of one and three bytes.
TEST_F(FullExtensionParseTest, EmptyItemsKeepTheRequiredFieldVerdictOfANewMessage) {
  const std::string empty = Bytes("1A 00");
  const std::string required_set = Payload(Bytes("08 01"));
  // An empty message is stepped over only well inside the buffer: a field
  // of 40 bytes after the items keeps them there.
  const std::string tail = Bytes("22 28") + std::string(40, 'x');
  const std::string nested_with_empty_required =
      Payload(Item(TypeId(kRequiredId) + empty) + tail);
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"empty items", Item(TypeId(kPayloadId) + empty) + Item(TypeId(kNestedSetId) + empty) + tail},
      {"empty item of a required type", Item(TypeId(kPayloadId) + empty) +
                                            Item(TypeId(kRequiredId) + empty) + tail},
      {"required type set", Item(TypeId(kRequiredId) + required_set) +
                                Item(TypeId(kPayloadId) + empty) + tail},
      {"required type set, then empty", Item(TypeId(kRequiredId) + required_set) +
                                            Item(TypeId(kRequiredId) + empty) + tail},
      {"empty item nested", Item(TypeId(kNestedSetId) + nested_with_empty_required) + tail},
      {"empty, then the same id with a value",
       Item(TypeId(kPayloadId) + empty) + Item(TypeId(kPayloadId) + Payload(Bytes("08 05"))) + tail},
      {"empty item without its end tag", Item(TypeId(kPayloadId) + empty) +
                                             Bytes("0B") + TypeId(kPayloadId) + empty},
      {"empty item cut in its length", Item(TypeId(kPayloadId) + empty) + Bytes("0B") +
                                           TypeId(kPayloadId) + Bytes("1A")},
  };
  for (const int block : {0, 1, 3}) {
    SCOPED_TRACE(block);
    FullMessageSet reused;
    for (int round = 0; round < 3; ++round) {
      for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto parse = [&c, block](FullMessageSet* m, bool partial) {
          if (block == 0) {
            return partial ? m->ParsePartialFromString(c.bytes) : m->ParseFromString(c.bytes);
          }
          io::ArrayInputStream stream(c.bytes.data(), static_cast<int>(c.bytes.size()), block);
          return partial ? m->ParsePartialFromZeroCopyStream(&stream)
                         : m->ParseFromZeroCopyStream(&stream);
        };
        // The verdict is the walk's: a partial parse, then IsInitialized.
        FullMessageSet fresh;
        const bool read = parse(&fresh, true);
        ASSERT_EQ(parse(&reused, false), read && fresh.IsInitialized());
        ASSERT_EQ(parse(&reused, true), read);
        if (!read) continue;
        EXPECT_EQ(Hex(Serialize(reused)), Hex(Serialize(fresh)));
        for (const int id : {kPayloadId, kNestedSetId, kRequiredId}) {
          EXPECT_EQ(reused.extension_set().Has(id), fresh.extension_set().Has(id)) << id;
        }
      }
    }
  }
}

TEST_F(FullExtensionParseTest, UnknownTypeIdsAreKeptAndWrittenBackAsItems) {
  const std::string canonical = Item(TypeId(1001) + Bytes("1A 02 08 01"));
  for (const std::string& bytes : {canonical, Item(Bytes("1A 02 08 01") + TypeId(1001))}) {
    FullMessageSet m;
    ASSERT_TRUE(ParseBoth(bytes, &m));
    ASSERT_EQ(UnknownOf(m).field_count(), 1);
    const UnknownFieldEntry& entry = UnknownOf(m).field(0);
    EXPECT_EQ(entry.number, 1001u);
    EXPECT_EQ(entry.kind, UnknownFieldEntry::KIND_LENGTH_DELIMITED);
    EXPECT_EQ(*entry.value.length_delimited, Bytes("08 01"));
    EXPECT_EQ(Hex(Serialize(m)), Hex(canonical));
  }
  // A type id of all 32 bits is an unknown number like any other.
  const std::string widest = Item(Bytes("10 FF FF FF FF 0F 1A 01 33"));
  FullMessageSet m;
  ASSERT_TRUE(ParseBoth(widest, &m));
  ASSERT_EQ(UnknownOf(m).field_count(), 1);
  EXPECT_EQ(UnknownOf(m).field(0).number, 0xFFFFFFFFu);
  EXPECT_EQ(Hex(Serialize(m)), Hex(widest));
  // Ten bytes are accepted and only the low 32 bits count.
  const std::string padded = Item(Bytes("10 E9 87 80 80 80 80 80 80 80 00") + Bytes("1A 02 08 01"));
  FullMessageSet n;
  ASSERT_TRUE(ParseBoth(padded, &n));
  ASSERT_EQ(UnknownOf(n).field_count(), 1);
  EXPECT_EQ(UnknownOf(n).field(0).number, 1001u);
  EXPECT_EQ(Hex(Serialize(n)), Hex(canonical));
}

// A type id above the largest field number (0x20000001) is kept under its
// own number by the generated parse, the coded stream and the reflective
// parse of a dynamic message, and written back as the same item.
TEST_F(FullExtensionParseTest, TypeIdAboveTheLargestFieldNumberKeepsItsNumber) {
  const std::string canonical = Bytes("0B 10 81 80 80 80 02 1A 02 08 07 0C");
  DynamicMessageFactory factory;
  factory.SetDelegateToGeneratedFactory(false);
  const Message* dynamic_prototype =
      factory.GetPrototype(FullMessageSet::default_instance().GetDescriptor());
  ASSERT_NE(dynamic_prototype, nullptr);
  for (const std::string& bytes : {canonical, Bytes("0B 1A 02 08 07 10 81 80 80 80 02 0C")}) {
    SCOPED_TRACE(Hex(bytes));
    FullMessageSet generated;
    ASSERT_TRUE(ParseBoth(bytes, &generated));
    FullMessageSet coded;
    {
      io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 3);
      io::CodedInputStream input(&stream);
      ASSERT_TRUE(coded.ParsePartialFromCodedStream(&input));
      EXPECT_TRUE(input.ConsumedEntireMessage());
    }
    std::unique_ptr<Message> dynamic(dynamic_prototype->NewInstance());
    {
      io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
      ASSERT_TRUE(ReflectiveWireFormat::ParseFromCodedStream(&input, dynamic.get()));
    }
    for (const Message* m : {static_cast<const Message*>(&generated),
                             static_cast<const Message*>(&coded),
                             static_cast<const Message*>(dynamic.get())}) {
      ASSERT_EQ(UnknownOf(*m).field_count(), 1);
      EXPECT_EQ(UnknownOf(*m).field(0).number, 0x20000001u);
      EXPECT_EQ(Hex(Serialize(*m)), Hex(canonical));
    }
  }
}

// Type ids of every width the item reader decodes in its own steps (one to
// five bytes), and the longer ones up to ten bytes whose bits above 32 are
// dropped; eleven bytes fail.
TEST_F(FullExtensionParseTest, TypeIdsOfEveryWidth) {
  const struct {
    const char* type_id;  // the varint after tag 0x10
    uint32_t number;      // 0: the parse fails
  } kCases[] = {
      {"07", 7},
      {"E8 07", 1000},
      {"E9 07", 1001},
      {"80 80 01", 1u << 14},
      {"FF FF 7F", (1u << 21) - 1},
      {"80 80 80 01", 1u << 21},
      {"81 80 80 80 02", 0x20000001u},
      {"FF FF FF FF 0F", 0xFFFFFFFFu},
      {"FF FF FF FF 7F", 0xFFFFFFFFu},
      {"E9 87 80 80 80 01", 1001},
      {"E9 87 80 80 80 80 80 80 80 01", 1001},
      {"E9 87 80 80 80 80 80 80 80 80 01", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type_id);
    const std::string bytes = Item(Bytes("10") + Bytes(c.type_id) + Bytes("1A 02 08 03"));
    FullMessageSet m;
    if (c.number == 0) {
      EXPECT_FALSE(ParseBoth(bytes, &m));
      continue;
    }
    ASSERT_TRUE(ParseBoth(bytes, &m));
    if (c.number == kPayloadId) {
      EXPECT_TRUE(m.extension_set().Has(kPayloadId));
      continue;
    }
    ASSERT_EQ(UnknownOf(m).field_count(), 1);
    EXPECT_EQ(UnknownOf(m).field(0).number, c.number);
    EXPECT_EQ(*UnknownOf(m).field(0).value.length_delimited, Bytes("08 03"));
  }
}

TEST_F(FullExtensionParseTest, ItemShapes) {
  struct Case {
    const char* name;
    std::string bytes;
    int payload_value;       // value of extension kPayloadId, -1: absent
    std::string unknown;     // "number:hex bytes; " per unknown entry
  };
  const std::string one = Bytes("1A 02 08 01");
  const std::string two = Bytes("1A 02 08 02");
  const Case cases[] = {
      {"message without type id is dropped", Item(one), -1, ""},
      {"type id 0 after the message", Item(one + TypeId(0)), -1, "0:08 01; "},
      {"two items merge", Item(TypeId(kPayloadId) + one) + Item(two + TypeId(kPayloadId)), 2, ""},
      {"two type ids share one message", Item(one + TypeId(kPayloadId) + TypeId(1001)), 1,
       "1001:08 01; "},
      {"a later message replaces the held one", Item(one + two + TypeId(1001)), -1,
       "1001:08 02; "},
      {"other fields inside an item", Item(Bytes("20 05") + TypeId(kPayloadId) + one), 1,
       "4:; "},
      {"an int32 extension's id keeps the bytes unknown", Item(one + TypeId(kSetInt32)), -1,
       "5:08 01; "},
      {"an ordinary field beside the items", Bytes("18 07") + Item(TypeId(kPayloadId) + one), 1,
       "3:; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullMessageSet m;
    ASSERT_TRUE(ParseBoth(c.bytes, &m));
    if (c.payload_value < 0) {
      EXPECT_FALSE(m.extension_set().Has(kPayloadId));
    } else {
      EXPECT_EQ(static_cast<const TestPayload&>(
                    m.extension_set().GetMessage(kPayloadId, TestPayload::default_instance()))
                    .value(),
                c.payload_value);
    }
    std::string unknown;
    for (const UnknownFieldEntry& entry : UnknownOf(m)) {
      unknown += std::to_string(entry.number) + ":";
      if (entry.kind == UnknownFieldEntry::KIND_LENGTH_DELIMITED) {
        unknown += Hex(*entry.value.length_delimited);
      }
      unknown += "; ";
    }
    EXPECT_EQ(unknown, c.unknown);
  }
}

TEST_F(FullExtensionParseTest, MalformedMessageSetsFail) {
  const std::string one = Bytes("1A 02 08 01");
  const std::string cases[] = {
      "\x0B" + TypeId(kPayloadId) + one,                      // no end tag
      "\x0B" + TypeId(kPayloadId) + one + "\x14",             // closed by group 2's end
      "\x0B" + TypeId(kPayloadId) + one + std::string(1, '\0'),  // closed by a 0 tag
      Item(Bytes("10 FF FF FF FF FF FF FF FF FF FF 01") + one),  // 11-byte type id
      Item(TypeId(kPayloadId) + Bytes("1A 05 08 01")),        // message past the item
      Item(Bytes("1A 05 08 01")),                             // held message past the input
      Item(Bytes("1A FF FF FF FF 07 08")),                    // huge declared length, held
      Item(TypeId(kPayloadId) + Bytes("1A FF FF FF FF 07 08")),  // the same, parsed directly
      Item(Bytes("1A 02 08 80") + TypeId(kPayloadId)),        // held message malformed
      Item(Bytes("1A 02 0C 00") + TypeId(kPayloadId)),        // held message ends on a tag
      Item(Bytes("1A 01 08") + TypeId(kPayloadId)),           // held message cut short
      Item(TypeId(kPayloadId) + Bytes("1B 0C")),              // stray group in the item
  };
  for (const std::string& bytes : cases) {
    FullMessageSet m;
    EXPECT_FALSE(ParseBoth(bytes, &m)) << Hex(bytes);
  }
}

std::string VarintBytes(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(value | 0x80));
  out.push_back(static_cast<char>(value));
  return out;
}

// Items nested through the message-set extension kNestedSetId, `depth`
// levels deep, with the type id first or the message first.
std::string NestedItems(int depth, bool payload_first) {
  std::string inner;
  for (int i = 0; i < depth; ++i) {
    std::string message = "\x1A" + VarintBytes(inner.size()) + inner;
    inner = Item(payload_first ? message + TypeId(kNestedSetId)
                               : TypeId(kNestedSetId) + message);
  }
  return inner;
}

TEST_F(FullExtensionParseTest, NestedItemsSpendTheBudgetInBothOrders) {
  for (bool payload_first : {false, true}) {
    SCOPED_TRACE(payload_first ? "message first" : "type id first");
    // Each level is an item (one unit) holding a message (one unit).
    FullMessageSet shallow;
    const std::string ok = NestedItems(45, payload_first);
    ASSERT_TRUE(ParseBoth(ok, &shallow));
    EXPECT_EQ(Hex(Serialize(shallow)), Hex(NestedItems(45, false)));
    FullMessageSet deep;
    EXPECT_FALSE(ParseBoth(NestedItems(60, payload_first), &deep));
    FullMessageSet very_deep;
    EXPECT_FALSE(very_deep.ParsePartialFromString(NestedItems(500, payload_first)));
  }
}

TEST_F(FullExtensionParseTest, DamagedPayloadOfANestedItemFailsWithoutTouchingOuterLimits) {
  // Three sets nested through items: the outer item's message declares
  // 0x7fffffef bytes, the middle one 7, and the innermost payload declares
  // 127 bytes and stops on a 0 tag. Its failure must not let the middle
  // item restore the outer limit on top of the payload's own.
  const std::string bytes = Bytes(
      "0B 10 D0 0F 1A EF FF FF FF 07"  // item: nested set, huge length
      "0B 10 D0 0F 1A 07"              // item: nested set, 7 bytes
      "0B 10 E8 07 1A 7F 00");         // item: payload, 127 bytes, 0 tag
  FullMessageSet m;
  EXPECT_FALSE(ParseBoth(bytes, &m));
}

}  // namespace
}  // namespace veltra::tarvex
