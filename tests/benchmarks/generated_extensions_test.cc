// Generated extensions of dataset 3: the identifier objects filled at
// start-up, typed access through them for every kind of extension the
// dataset declares (optional and repeated strings, messages and int32, and
// message-set payloads), agreement with what reflection sees, the default
// strings, a swap between a heap and an arena message, and writing a
// message's unknown fields through its metadata word's offset.
#include <string>

#include <gtest/gtest.h>

#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace {

using ::veltra::tarvex::DescriptorPool;
using ::veltra::tarvex::FieldDescriptor;
using ::veltra::tarvex::Message;
using ::veltra::tarvex::Reflection;
namespace m3 = ::benchmarks::veltra_message3;

// The partial form does not check required fields, so the tests can serialize messages in which
// they fill only a few.
std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// Takes the name relative to the package: "Message9122.field9134" finds an extension declared
// inside Message9122. A name that is not found fails the test but still returns null, because a
// fatal ASSERT cannot be used in a function that returns a value.
const FieldDescriptor* Extension(const std::string& name) {
  const FieldDescriptor* field =
      DescriptorPool::GeneratedPool()->FindExtensionByName("benchmarks.veltra_message3." + name);
  EXPECT_NE(field, nullptr) << name;
  return field;
}

TEST(GeneratedExtensions, IdentifiersAreFilledAtStartup) {
  EXPECT_EQ(m3::Message1327::field1373.number, 23104162);
  // For a message extension the default is the address of the type's default instance, so pointers
  // are compared, not contents.
  EXPECT_EQ(m3::Message1327::field1373.default_value, &m3::Message1327::default_instance());
  EXPECT_EQ(m3::Message22857::field22875.number, 67799715);
  EXPECT_EQ(m3::field17031.default_value, &m3::Message0::default_instance());
  EXPECT_EQ(m3::field17207.number, 1081);
  EXPECT_EQ(m3::field17207.default_value, 0);
  // Every string extension, optional or repeated, has its own empty default.
  EXPECT_EQ(m3::field17026.number, 472);
  ASSERT_NE(m3::field17026.default_value, nullptr);
  EXPECT_EQ(*m3::field17026.default_value, "");
  EXPECT_EQ(*m3::field17027.default_value, "");
  EXPECT_NE(m3::field17026.default_value, m3::field17027.default_value);
  // Identifiers of the other dataset 3 files.
  EXPECT_EQ(m3::Message33958::field33981.number, 10747482);
  EXPECT_EQ(m3::Message34621::field34669.default_value, &m3::Message34621::default_instance());
}

// One message gathers the different kinds of extension in turn and the round trip near the end
// checks them together, so a value changed in an early block also changes what later checks must
// expect.
TEST(GeneratedExtensions, EachKindRoundTripsAndMatchesReflection) {
  m3::Message16945 message;
  const Reflection* reflection = message.GetReflection();

  // Optional string.
  EXPECT_FALSE(message.HasExtension(m3::field17026));
  EXPECT_EQ(message.GetExtension(m3::field17026), "");
  message.SetExtension(m3::field17026, "four seven two");
  EXPECT_TRUE(message.HasExtension(m3::field17026));
  EXPECT_TRUE(reflection->HasField(message, Extension("field17026")));
  EXPECT_EQ(reflection->GetString(message, Extension("field17026")), "four seven two");
  // Mutable access alone makes the extension present; the value is checked only after the round
  // trip.
  message.MutableExtension(m3::field17043)->assign("mutable");

  // Repeated string.
  message.AddExtension(m3::field17027, "a");
  *message.AddExtension(m3::field17027) = "b";
  // Indexed Set and Mutable change elements that already exist: a, b becomes A, b!.
  message.SetExtension(m3::field17027, 0, "A");
  message.MutableExtension(m3::field17027, 1)->append("!");
  EXPECT_EQ(message.ExtensionSize(m3::field17027), 2);
  EXPECT_EQ(reflection->FieldSize(message, Extension("field17027")), 2);
  EXPECT_EQ(reflection->GetRepeatedString(message, Extension("field17027"), 0), "A");
  EXPECT_EQ(message.GetExtension(m3::field17027, 1), "b!");

  // Repeated int32.
  message.AddExtension(m3::field17207, 7);
  message.AddExtension(m3::field17207, -1);
  // The elements 7, -1 become 7, 9, which the parsed message must show as well.
  message.SetExtension(m3::field17207, 1, 9);
  EXPECT_EQ(reflection->GetRepeatedInt32(message, Extension("field17207"), 1), 9);
  reflection->AddInt32(&message, Extension("field17618"), -5);
  EXPECT_EQ(message.GetExtension(m3::field17618, 0), -5);

  // Optional message holding a message-set payload.
  EXPECT_FALSE(message.HasExtension(m3::field17031));
  // The address is compared: an unset message extension reads as the shared default instance
  // itself.
  EXPECT_EQ(&message.GetExtension(m3::field17031), &m3::Message0::default_instance());
  m3::Message0* set = message.MutableExtension(m3::field17031);
  set->MutableExtension(m3::Message9122::field9134)->set_field9132(1.5f);
  EXPECT_TRUE(message.HasExtension(m3::field17031));
  EXPECT_EQ(&reflection->GetMessage(message, Extension("field17031")), set);
  EXPECT_TRUE(set->GetReflection()->HasField(*set, Extension("Message9122.field9134")));

  // Repeated message.
  message.AddExtension(m3::field17032)->MutableExtension(m3::Message1327::field1373);
  message.AddExtension(m3::field17032);
  EXPECT_EQ(message.ExtensionSize(m3::field17032), 2);
  EXPECT_EQ(&message.GetExtension(m3::field17032, 1),
            &reflection->GetRepeatedMessage(message, Extension("field17032"), 1));
  EXPECT_TRUE(message.GetExtension(m3::field17032, 0).HasExtension(m3::Message1327::field1373));
  // Called for its effect alone: an empty payload becomes present. It is of another extension than
  // the first element's, so the two elements can be told apart after parsing.
  message.MutableExtension(m3::field17032, 1)->MutableExtension(m3::Message9122::field9134);

  // What reflection stores, the typed accessors read.
  reflection->SetString(&message, Extension("field17057"), "set by reflection");
  EXPECT_EQ(message.GetExtension(m3::field17057), "set by reflection");

  // The wire round trip keeps every value.
  const std::string bytes = Serialize(message);
  m3::Message16945 parsed;
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  // Equal bytes also require both messages to write their extensions in the same order, although
  // one was filled by setters and the other by the parser.
  EXPECT_EQ(Serialize(parsed), bytes);
  EXPECT_EQ(parsed.GetExtension(m3::field17026), "four seven two");
  EXPECT_EQ(parsed.GetExtension(m3::field17043), "mutable");
  EXPECT_EQ(parsed.GetExtension(m3::field17027, 1), "b!");
  EXPECT_EQ(parsed.GetExtension(m3::field17207, 0), 7);
  EXPECT_EQ(parsed.GetExtension(m3::field17207, 1), 9);
  EXPECT_EQ(parsed.GetExtension(m3::field17031).GetExtension(m3::Message9122::field9134).field9132(),
            1.5f);
  EXPECT_TRUE(parsed.GetExtension(m3::field17032, 1).HasExtension(m3::Message9122::field9134));

  // Clearing.
  parsed.ClearExtension(m3::field17026);
  parsed.ClearExtension(m3::field17027);
  parsed.ClearExtension(m3::field17031);
  EXPECT_FALSE(parsed.HasExtension(m3::field17026));
  EXPECT_EQ(parsed.ExtensionSize(m3::field17027), 0);
  EXPECT_FALSE(parsed.HasExtension(m3::field17031));
  EXPECT_FALSE(parsed.GetReflection()->HasField(parsed, Extension("field17031")));
}

TEST(GeneratedExtensions, OrdinaryMessageExtensionsAndMessageSetItems) {
  // An extension of Message10155 is a plain length-delimited field.
  m3::Message10155 holder;
  // ParseFromString below, unlike the partial form, fails when a required field is missing, so the
  // messages must be complete before they are serialized.
  holder.set_field10195(1);
  holder.set_field10196(2);
  holder.MutableExtension(m3::Message22857::field22875)->add_field22874();
  // The value is an empty message: presence alone has to survive the wire.
  holder.SetExtension(m3::Message10278::field10289, m3::Message10278());
  m3::Message10155 parsed;
  ASSERT_TRUE(parsed.ParseFromString(Serialize(holder)));
  EXPECT_EQ(parsed.GetExtension(m3::Message22857::field22875).field22874_size(), 1);
  EXPECT_TRUE(parsed.HasExtension(m3::Message10278::field10289));

  // A Message0 payload travels as an item whose type id is the number.
  m3::Message0 set;
  set.MutableExtension(m3::Message9122::field9134)->set_field9133(2.0f);
  const std::string bytes = Serialize(set);
  // 0x0B is 1 << 3 | 3, the start of a group in field 1; 0x10 is 2 << 3, a varint in field 2,
  // which is the type id.
  EXPECT_EQ(bytes.substr(0, 2), "\x0B\x10");
  m3::Message0 back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.GetExtension(m3::Message9122::field9134).field9133(), 2.0f);
}

TEST(GeneratedExtensions, OneFieldFromACodedStream) {
  m3::Message16945 message;
  auto* unknown = message.GetReflection()->UnknownFieldsForWrite(&message);
  // Extension 472 (optional string), then number 17 (a range no extension
  // of this program uses) as a varint.
  const std::string value("\x05hello\x07", 7);
  // The tags are not in the stream: the caller passes each one in, and the parser reads only what
  // follows it. The seven bytes are a length of 5, five letters and one varint byte.
  veltra::tarvex::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(value.data()),
                                             static_cast<int>(value.size()));
  ASSERT_TRUE(message.mutable_extension_set()->ParseFieldFromCodedStream(
      472 << 3 | 2, &input, &m3::Message16945::default_instance(), unknown));
  EXPECT_EQ(message.GetExtension(m3::field17026), "hello");
  // This call starts where the first one stopped, at the last byte. A number that matches no
  // extension is no error: the call returns true and the varint goes to the unknown fields.
  ASSERT_TRUE(message.mutable_extension_set()->ParseFieldFromCodedStream(
      17 << 3, &input, &m3::Message16945::default_instance(), unknown));
  ASSERT_EQ(unknown->field_count(), 1);
  EXPECT_EQ(unknown->field(0).number, 17u);
  EXPECT_EQ(unknown->field(0).value.varint, 7u);
}

TEST(GeneratedExtensions, SwapBetweenHeapAndArenaCopies) {
  veltra::tarvex::Arena arena;
  // The arena owns this message, so the test never deletes it.
  auto* on_arena = veltra::tarvex::Arena::CreateMaybeMessage<m3::Message16945>(&arena);
  on_arena->set_field16946("arena");
  on_arena->AddExtension(m3::field17027, "arena ext");
  {
    m3::Message16945 on_heap;
    on_heap.set_field16947("heap");
    on_heap.MutableExtension(m3::field17031)->MutableExtension(m3::Message9122::field9134);
    // Both sides are serialized before the swap, as the old contents cannot be read from the same
    // object afterwards.
    const std::string heap_bytes = Serialize(on_heap);
    const std::string arena_bytes = Serialize(*on_arena);
    on_heap.SwapContents(on_arena);
    EXPECT_EQ(Serialize(on_heap), arena_bytes);
    EXPECT_EQ(Serialize(*on_arena), heap_bytes);
    // Only the contents change sides; the object itself stays on its arena.
    EXPECT_EQ(on_arena->GetArena(), &arena);
  }  // the heap message frees only heap memory
  // Read after on_heap is destroyed: had the swap merely exchanged pointers, on_arena would now
  // refer to freed memory.
  EXPECT_TRUE(on_arena->HasExtension(m3::field17031));
  EXPECT_EQ(on_arena->field16947(), "heap");
}

TEST(GeneratedExtensions, UnknownFieldsAreWrittenThroughTheMetadataWordOffset) {
  m3::Message0 message;
  const std::string item("\x0B\x10\xE7\x07\x1A\x02\x08\x01\x0C", 9);  // unknown type id 999
  ASSERT_TRUE(message.ParseFromString(item));
  // The offset belongs to the class layout, not to one object, so it is used again for the empty
  // message below.
  const uint32_t offset =
      static_cast<uint32_t>(message.GetReflection()->layout().metadata_word_offset);
  std::string written;
  {
    veltra::tarvex::io::StringOutputStream stream(&written);
    // The output stream may hold bytes back until it is destroyed, so the string is read only
    // after the block ends. Being declared second, it is destroyed before the stream it writes to.
    veltra::tarvex::io::CodedOutputStream output(&stream);
    // The group item becomes a plain field: 999 << 3 | 2 is 7994, as a varint 0xBA 0x3E (58 + 62 *
    // 128), followed by the length 2 and the two payload bytes.
    veltra::tarvex::internal::InternalMetadata::WriteUnknownAt<veltra::tarvex::UnknownFieldSet>(
        &message, offset, &output);
  }
  // The plain field form of the kept entry: field 999, length-delimited.
  EXPECT_EQ(written, std::string("\xBA\x3E\x02\x08\x01", 5));
  // A message without unknown fields writes nothing.
  m3::Message0 empty;
  std::string none;
  {
    veltra::tarvex::io::StringOutputStream stream(&none);
    veltra::tarvex::io::CodedOutputStream output(&stream);
    veltra::tarvex::internal::InternalMetadata::WriteUnknownAt<veltra::tarvex::UnknownFieldSet>(
        &empty, offset, &output);
  }
  EXPECT_EQ(none, "");
}

}  // namespace
