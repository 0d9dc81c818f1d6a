// Generated classes of datasets 3 and 4: round trips of populated messages,
// the extensions registered at start-up, message-set items of Message0, and
// malformed input.
#include <string>

#include <gtest/gtest.h>

#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace {

using ::veltra::tarvex::internal::ExtensionInfo;
using ::veltra::tarvex::internal::GeneratedExtensionFinder;
using ::veltra::tarvex::internal::WireFormatLite;
namespace m3 = ::benchmarks::veltra_message3;
namespace m4 = ::benchmarks::veltra_message4;

// The partial form does not insist on required fields, so the tests can fill just the fields they
// care about. A failed write is reported, but the text built so far is still returned.
std::string Serialize(const ::veltra::tarvex::MessageLite& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

std::string Varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out += static_cast<char>(value | 0x80);
  out += static_cast<char>(value);
  return out;
}

// 0x0B and 0x0C are the start-group and end-group tags of field 1, which frame one message-set
// item. Inside it, 0x10 is field 2 as a varint (the type id) and 0x1A is field 3 as
// length-prefixed bytes (the payload).
std::string Item(const std::string& body) { return "\x0B" + body + "\x0C"; }
std::string TypeId(uint32_t id) { return "\x10" + Varint(id); }
std::string Payload(const std::string& bytes) {
  return "\x1A" + Varint(bytes.size()) + bytes;
}

// Parses, re-serializes and expects the same bytes, also through a second
// parse of the copy.
template <typename M>
void ExpectRoundTrip(const M& original) {
  const std::string bytes = Serialize(original);
  // Two empty strings would compare equal and prove nothing, so a message that writes no bytes
  // stops the check here.
  ASSERT_FALSE(bytes.empty());
  M parsed;
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_EQ(Serialize(parsed), bytes);
  M copy(parsed);
  EXPECT_EQ(Serialize(copy), bytes);
}

TEST(Dataset3, PopulatedMessageRoundTrips) {
  m3::VeltraMessage3 m;
  auto* f37519 = m.mutable_field37519();
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "by".
  f37519->set_field37501(std::string("by\0tes", 6));
  f37519->set_field37502(true);
  auto* f37520 = m.mutable_field37520();
  for (int i = 0; i < 3; ++i) {
    auto* group = f37520->add_message36877();
    group->set_field37044("group " + std::to_string(i));
    group->set_field37045(-i);
    group->set_field37048(i * 1000);
  }
  f37520->add_message36879()->set_field37050("second group");
  // The mutable_ call alone makes the sub-message present, so it is written even with nothing set
  // in it. MessageSetInsideAMessage shows the bytes of such an empty sub-message.
  f37520->mutable_message36880();
  f37520->set_field36986(~0ull);
  f37520->set_field36993(-1.5f);
  auto* f37521 = m.mutable_field37521();
  f37521->set_field13075(-1);
  f37521->set_field13076("thirteen");
  auto* element = m.mutable_field37522()->add_field963();
  element->set_field955("nine five five");
  element->add_field959("a");
  // An empty string is still an element of a repeated field; a parse that dropped it would change
  // the rewritten bytes.
  element->add_field959("");
  element->mutable_field958()->set_field897("seven three zero");
  element->mutable_field958()->add_field902(902);
  m.mutable_field37522()->add_field963()->set_field961(true);
  m.mutable_field37533();
  ExpectRoundTrip(m);
}

TEST(Dataset4, PopulatedMessageRoundTrips) {
  m4::VeltraMessage4 m;
  m.set_field37503(-37503);
  m.mutable_field37504();
  auto* f37508 = m.mutable_field37508();
  auto* f2517 = f37508->mutable_field37534();
  f2517->mutable_field2519();
  f2517->add_field2523();
  f2517->add_field2523();
  f37508->mutable_field37535()->set_field7336(true);
  // The low 32 bits of this value are all zero, so a parse that kept just those would turn it into
  // 0 and change the bytes.
  f37508->mutable_field37535()->set_field7337(int64_t{1} << 40);
  f37508->mutable_field37536()->set_field8821(false);
  f37508->mutable_field37536()->add_field8820();
  auto* f12717 = f37508->mutable_field37541();
  f12717->set_field12720("twelve seven twenty");
  f12717->set_field12721(0xFFFFFFFFu);
  f12717->add_field12723();
  f12717->add_field12726();
  f12717->set_field12727(-12727);
  f37508->mutable_field37542()->set_field12756("x");
  ExpectRoundTrip(m);
}

// Extensions of dataset 3 (every one of the three smaller files that declare
// any, and a spread of the main file's), found by containing type and number.
TEST(Dataset3, ExtensionsAreRegisteredAtStartup) {
  constexpr int kMessage = WireFormatLite::TYPE_MESSAGE;
  constexpr int kString = WireFormatLite::TYPE_STRING;
  // The address of the default instance identifies the containing type. The number alone is not
  // enough: 66 is taken in both Message8301 and Message8302.
  const ::veltra::tarvex::MessageLite* message0 = &m3::Message0::default_instance();
  const ::veltra::tarvex::MessageLite* message16945 = &m3::Message16945::default_instance();
  struct Expected {
    const ::veltra::tarvex::MessageLite* containing_type;
    int number;
    int type;
    bool repeated;
    // Null means that the prototype is not compared for this case; the type and the repeated flag
    // still are.
    const ::veltra::tarvex::MessageLite* prototype;
  };
  const Expected cases[] = {
      // benchmark_message3_1
      {message0, 92144610, kMessage, false, nullptr},
      {message0, 18178548, kMessage, false, nullptr},
      {message0, 6330340, kMessage, false, nullptr},
      {message0, 7913554, kMessage, false, nullptr},
      {message0, 3803299, kMessage, false, nullptr},
      {message0, 22068132, kMessage, false, nullptr},
      // benchmark_message3_2
      {message0, 17562023, kMessage, false, nullptr},
      // benchmark_message3_4
      {message0, 10747482, kMessage, false, nullptr},
      {&m3::Message8301::default_instance(), 66, kMessage, false, nullptr},
      {&m3::Message8302::default_instance(), 66, kMessage, false, nullptr},
      // benchmark_message3
      {message0, 23104162, kMessage, false, &m3::Message1327::default_instance()},
      {&m3::Message10155::default_instance(), 29374161, kMessage, false, nullptr},
      {&m3::Message13145::default_instance(), 47301086, kMessage, false, nullptr},
      {message16945, 472, kString, false, nullptr},
      {message16945, 818, kString, true, nullptr},
      {message16945, 215, kMessage, false, &m3::Message0::default_instance()},
      {message16945, 292, kMessage, true, &m3::Message0::default_instance()},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.number);
    GeneratedExtensionFinder finder(e.containing_type);
    ExtensionInfo info;
    // Fatal, because info has nothing worth comparing when the lookup fails.
    ASSERT_TRUE(finder.Find(e.number, &info));
    EXPECT_EQ(info.type, e.type);
    EXPECT_EQ(info.is_repeated, e.repeated);
    if (e.prototype != nullptr) {
      EXPECT_EQ(info.message_info.prototype, e.prototype);
    }
  }
  // Numbers inside the ranges that no extension takes are not found.
  GeneratedExtensionFinder finder(message0);
  ExtensionInfo info;
  EXPECT_FALSE(finder.Find(4, &info));
}

TEST(Dataset3, MessageSetItemRoundTripsThroughItsExtension) {
  constexpr uint32_t kId = 23104162;  // Message1327.field1373
  m3::Message1327 value;
  value.add_field1369();
  value.add_field1370();
  value.add_field1370();
  const std::string payload = Serialize(value);
  // The canonical item holds the type id before the payload, which is the order the serializer
  // writes.
  const std::string canonical = Item(TypeId(kId) + Payload(payload));
  // The second input has the payload first, so the parser meets the bytes before it knows which
  // extension they belong to. Both inputs must end up as the same extension and serialize to the
  // canonical order.
  for (const std::string& bytes :
       {canonical, Item(Payload(payload) + TypeId(kId))}) {
    m3::Message0 set;
    ASSERT_TRUE(set.ParsePartialFromString(bytes));
    ASSERT_TRUE(set.extension_set().Has(kId));
    // The downcast is valid because number 23104162 is registered on Message0 with Message1327 as
    // its prototype, as the table in ExtensionsAreRegisteredAtStartup checks.
    const auto& extension = static_cast<const m3::Message1327&>(
        set.extension_set().GetMessage(kId, m3::Message1327::default_instance()));
    EXPECT_EQ(extension.field1370_size(), 2);
    EXPECT_EQ(Serialize(set), canonical);
  }
  // A type id no extension has stays unknown and is written back as an item.
  const std::string unknown = Item(TypeId(77) + Payload("\x08\x01"));
  m3::Message0 set;
  // Payload first again, this time for an id without an extension: the rewritten item still has
  // the id in front.
  ASSERT_TRUE(set.ParsePartialFromString(Item(Payload("\x08\x01") + TypeId(77))));
  EXPECT_FALSE(set.extension_set().Has(77));
  EXPECT_EQ(Serialize(set), unknown);
}

TEST(Dataset4, MessageSetInsideAMessage) {
  m4::Message2517 holder;
  holder.mutable_field2521();  // an empty Message0
  // "abc" would not parse as a message: 'a' is 0x61, the tag of a fixed64 in field 12, and two
  // bytes follow where eight are needed. The parse below succeeds because the payload of an
  // unknown id is kept as raw bytes.
  const std::string item = Item(TypeId(5) + Payload("abc"));
  std::string bytes = Serialize(holder);
  // The expected text needs its length of 2, as its second byte is zero. It shows that field2521
  // has tag 0x1A, which the next line reuses with a real length. The item takes 9 bytes: two group
  // tags, two for the id and five for the payload.
  ASSERT_EQ(bytes, std::string("\x1A\x00", 2));
  bytes = "\x1A" + Varint(item.size()) + item;
  m4::Message2517 parsed;
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_EQ(Serialize(parsed), bytes);
}

TEST(Dataset3And4, MalformedInputFailsCleanly) {
  // The length FF FF FF FF 07 decodes to 2147483647, the largest signed 32-bit value, and is tried
  // both before and after the id because the two orders reach the payload in different states. The
  // stray 0x14 is an end-group tag of field 2 with no group open.
  const std::string cases[] = {
      Item(TypeId(23104162) + "\x1A\x05\x0A"),   // payload past the end
      "\x0B" + TypeId(23104162) + Payload(""),   // item never closed
      Item(TypeId(23104162) + Payload("")) + "\x14",  // stray end-group tag
      Item("\x1A\xFF\xFF\xFF\xFF\x07"),          // huge length, payload first
      Item(TypeId(23104162) + "\x1A\xFF\xFF\xFF\xFF\x07"),
      Item("\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"),  // 11-byte id
  };
  for (const std::string& bytes : cases) {
    m3::Message0 set;
    EXPECT_FALSE(set.ParseFromString(bytes));
    m4::Message0 set4;
    EXPECT_FALSE(set4.ParseFromString(bytes));
  }
  // Every cut of a populated message either fails or, when it falls between
  // two top-level fields, parses to exactly the bytes kept.
  m3::VeltraMessage3 m;
  m.mutable_field37520()->add_message36877()->set_field37044("x");
  m.mutable_field37521()->set_field13076("thirteen");
  const std::string bytes = Serialize(m);
  int parsed_cuts = 0;
  // Cuts 0 and bytes.size() are left out: an empty input and the whole message would both parse
  // and spoil the count below.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    m3::VeltraMessage3 parsed;
    const std::string kept = bytes.substr(0, cut);
    // The partial parse leaves required fields out of the question, so a cut is refused for its
    // broken bytes. A cut inside a top-level field leaves a length that reaches past the end of
    // the input.
    if (parsed.ParsePartialFromString(kept)) {
      ++parsed_cuts;
      EXPECT_EQ(Serialize(parsed), kept) << cut;
    }
  }
  EXPECT_EQ(parsed_cuts, 1);  // only the cut after field37520
}

}  // namespace
