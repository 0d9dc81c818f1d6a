// The reflective parse over a coded stream against the chunked one, on
// dynamic messages of the dataset types: populated messages with every
// prefix and with single bytes changed, read from a flat array and from a
// stream lent in small blocks, must give the same result; plus the rules
// the two share (closed enums, tvx3 strings, packed and unpacked forms).
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace {

using ::veltra::tarvex::DynamicMessageFactory;
using ::veltra::tarvex::Message;
using ::veltra::tarvex::ReflectiveWireFormat;
using ::veltra::tarvex::io::ArrayInputStream;
using ::veltra::tarvex::io::CodedInputStream;
namespace m3 = ::benchmarks::veltra_message3;

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

struct Outcome {
  bool ok;
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

Outcome Chunked(const Message& prototype, const std::string& bytes) {
  std::unique_ptr<Message> message(prototype.NewInstance());
  const bool ok = message->ParsePartialFromString(bytes);
  return {ok, ok ? Serialize(*message) : ""};
}

// block 0: a flat array; otherwise a stream lent in blocks of that size.
Outcome Coded(const Message& prototype, const std::string& bytes, int block) {
  std::unique_ptr<Message> message(prototype.NewInstance());
  ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block > 0 ? block : -1);
  std::unique_ptr<CodedInputStream> input =
      block > 0 ? std::make_unique<CodedInputStream>(&stream)
                : std::make_unique<CodedInputStream>(
                      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  // A top-level parse must end at the end of the input, not on an end tag.
  const bool ok = ReflectiveWireFormat::ParseFromCodedStream(input.get(), message.get()) &&
                  input->ConsumedEntireMessage();
  return {ok, ok ? Serialize(*message) : ""};
}

// A VeltraMessage3 with groups, repeated fields, strings and sub-messages.
std::string PopulatedMessage3() {
  m3::VeltraMessage3 m;
  auto* f37519 = m.mutable_field37519();
  f37519->set_field37501(std::string("by\0tes", 6));
  f37519->set_field37502(true);
  auto* f37520 = m.mutable_field37520();
  for (int i = 0; i < 2; ++i) {
    auto* group = f37520->add_message36877();
    group->set_field37044("g" + std::to_string(i));
    group->set_field37045(-i);
  }
  f37520->set_field36986(~0ull);
  f37520->set_field36993(-1.5f);
  m.mutable_field37521()->set_field13075(-1);
  auto* element = m.mutable_field37522()->add_field963();
  element->set_field955("nine");
  element->add_field959("a");
  return Serialize(m);
}

// A Message16945 with extensions of every kind it has: strings, int32 and
// message sets holding an item.
std::string PopulatedMessage16945() {
  m3::Message16945 m;
  m.set_field16946("s");
  m.SetExtension(m3::field17026, "ext");
  m.AddExtension(m3::field17027, "r");
  m.AddExtension(m3::field17207, -2);
  m.MutableExtension(m3::field17031)->MutableExtension(m3::Message9122::field9134)->set_field9132(1);
  m.AddExtension(m3::field17032);
  return Serialize(m);
}

void ExpectAgreementUnderDamage(const Message& prototype, const std::string& bytes) {
  ASSERT_TRUE(Chunked(prototype, bytes).ok);
  for (size_t size = 0; size <= bytes.size(); ++size) {
    const std::string prefix = bytes.substr(0, size);
    SCOPED_TRACE("prefix " + std::to_string(size));
    const Outcome expected = Chunked(prototype, prefix);
    EXPECT_EQ(Coded(prototype, prefix, 0), expected);
    EXPECT_EQ(Coded(prototype, prefix, 3), expected);
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (char replacement : {'\x00', '\x7F', '\xFF'}) {
      std::string damaged = bytes;
      damaged[i] = replacement;
      SCOPED_TRACE("byte " + std::to_string(i) + " = " + std::to_string(replacement & 0xFF));
      const Outcome expected = Chunked(prototype, damaged);
      EXPECT_EQ(Coded(prototype, damaged, 0), expected);
      EXPECT_EQ(Coded(prototype, damaged, 2), expected);
    }
  }
}

TEST(ReflectiveCodedParse, AgreesWithTheChunkedParseOnDamagedInput) {
  // Invalid UTF-8 in damaged tvx3 strings is logged; keep the log quiet.
  const auto previous = veltra::tarvex::SetLogHandler(
      [](veltra::tarvex::LogLevel, const char*, int32_t, const std::string&) {});
  DynamicMessageFactory factory;
  ExpectAgreementUnderDamage(
      *factory.GetPrototype(m3::VeltraMessage3::default_instance().GetDescriptor()),
      PopulatedMessage3());
  ExpectAgreementUnderDamage(
      *factory.GetPrototype(m3::Message16945::default_instance().GetDescriptor()),
      PopulatedMessage16945());
  veltra::tarvex::SetLogHandler(previous);
}

TEST(ReflectiveCodedParse, SharedRules) {
  DynamicMessageFactory factory;
  const Message& message10155 =
      *factory.GetPrototype(m3::Message10155::default_instance().GetDescriptor());
  const Message& message1 = *factory.GetPrototype(
      benchmarks::tvx3::VeltraMessage1::default_instance().GetDescriptor());
  const Message& message16945 =
      *factory.GetPrototype(m3::Message16945::default_instance().GetDescriptor());
  struct Row {
    const char* name;
    const Message* type;
    std::string bytes;
    bool ok;
  } const rows[] = {
      // Field 59 is a closed enum: 99 is not declared and stays unknown.
      {"closed enum, undeclared number", &message10155, std::string("\xD8\x03\x63", 3), true},
      {"tvx3 string with invalid UTF-8", &message1, std::string("\x0A\x01\xFF", 3), false},
      {"tvx3 string with valid UTF-8", &message1, std::string("\x0A\x02\xC3\xA9", 4), true},
      // Extension 1081 (repeated int32) packed and unpacked.
      {"repeated int32 extension, packed", &message16945, std::string("\xCA\x43\x02\x01\x02", 5), true},
      {"repeated int32 extension, unpacked", &message16945, std::string("\xC8\x43\x01\xC8\x43\x02", 6),
       true},
      {"packed data cut inside a varint", &message16945, std::string("\xCA\x43\x02\x01\x80", 5), false},
      {"stray end-group tag", &message16945, std::string("\x0C", 1), false},
  };
  const auto previous = veltra::tarvex::SetLogHandler(
      [](veltra::tarvex::LogLevel, const char*, int32_t, const std::string&) {});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome expected = Chunked(*row.type, row.bytes);
    EXPECT_EQ(expected.ok, row.ok);
    EXPECT_EQ(Coded(*row.type, row.bytes, 0), expected);
    EXPECT_EQ(Coded(*row.type, row.bytes, 1), expected);
  }
  veltra::tarvex::SetLogHandler(previous);
  // The closed enum's number went to the unknown fields, with its number.
  std::unique_ptr<Message> parsed(message10155.NewInstance());
  const std::string bytes("\xD8\x03\x63", 3);
  CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), 3);
  ASSERT_TRUE(ReflectiveWireFormat::ParseFromCodedStream(&input, parsed.get()));
  const auto& unknown = parsed->GetReflection()->UnknownFieldsOrEmpty(*parsed);
  ASSERT_EQ(unknown.field_count(), 1);
  EXPECT_EQ(unknown.field(0).number, 59u);
  EXPECT_EQ(unknown.field(0).value.varint, 99u);
}

}  // namespace
