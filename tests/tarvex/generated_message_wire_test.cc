// The generator's C++ back end on the wire: a generated class writes each
// field kind as exact bytes, reads them back through flat and chunked input,
// accepts the other legal forms, and refuses malformed payloads.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/tarvex/filled_wire_messages.h"
#include "tests/tarvex/test_text_util.h"
#include "tests/tarvex/wire_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::testing {
namespace {

using ::tarvex_test::KIND_BIG;
using ::tarvex_test::KIND_NEGATIVE;
using ::tarvex_test::KIND_ONE;
using ::tarvex_test3::Implicit;

using ::veltra::tarvex::testing::FromHex;
using ::veltra::tarvex::testing::ToHex;

// Serializes and checks that the size computed first is what was written.
std::string Serialize(const AllKinds& message) {
  const uint64_t size = message.ByteSize();
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

bool ParseInChunks(MessageLite* message, const std::string& bytes, int chunk) {
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), chunk);
  return message->ParseFromZeroCopyStream(&stream);
}

TEST(GeneratedMessageWireTest, EachFieldKindWritesExactBytesAndReadsThemBack) {
  struct Case {
    std::function<void(AllKinds*)> set;
    const char* hex;
  };
  const Case cases[] = {
      {[](AllKinds* m) { m->set_o_int32(-1); }, "08 ff ff ff ff ff ff ff ff ff 01"},
      {[](AllKinds* m) { m->set_o_int64(int64_t{1} << 40); }, "10 80 80 80 80 80 20"},
      {[](AllKinds* m) { m->set_o_uint32(0xffffffff); }, "18 ff ff ff ff 0f"},
      {[](AllKinds* m) { m->set_o_uint64(~uint64_t{0}); }, "20 ff ff ff ff ff ff ff ff ff 01"},
      {[](AllKinds* m) { m->set_o_sint32(-1); }, "28 01"},
      {[](AllKinds* m) { m->set_o_sint64(-300); }, "30 d7 04"},
      {[](AllKinds* m) { m->set_o_fixed32(0x01020304); }, "3d 04 03 02 01"},
      {[](AllKinds* m) { m->set_o_fixed64(1); }, "41 01 00 00 00 00 00 00 00"},
      {[](AllKinds* m) { m->set_o_sfixed32(-2); }, "4d fe ff ff ff"},
      {[](AllKinds* m) { m->set_o_sfixed64(-2); }, "51 fe ff ff ff ff ff ff ff"},
      {[](AllKinds* m) { m->set_o_float(1.0f); }, "5d 00 00 80 3f"},
      {[](AllKinds* m) { m->set_o_double(1.0); }, "61 00 00 00 00 00 00 f0 3f"},
      {[](AllKinds* m) { m->set_o_bool(true); }, "68 01"},
      {[](AllKinds* m) { m->set_o_string("x"); }, "72 01 78"},
      {[](AllKinds* m) { m->set_o_bytes(std::string(1, '\0')); }, "7a 01 00"},
      {[](AllKinds* m) { m->set_o_enum(KIND_BIG); }, "80 01 e8 07"},
      {[](AllKinds* m) { m->set_o_enum(KIND_NEGATIVE); }, "80 01 ff ff ff ff ff ff ff ff ff 01"},
      {[](AllKinds* m) { m->mutable_o_message()->set_o_int32(1); }, "8a 01 02 08 01"},
      {[](AllKinds* m) { m->mutable_ogroup()->set_a(1); }, "93 01 98 01 01 94 01"},
      // Set to the unset value: written, since tvx2 fields keep presence.
      {[](AllKinds* m) { m->mutable_o_message(); }, "8a 01 00"},
      {[](AllKinds* m) { m->set_o_string_default(""); }, "a2 01 00"},
      {[](AllKinds* m) { m->set_o_int32_default(0); }, "a8 01 00"},
      {[](AllKinds* m) {
         m->add_r_int32(1);
         m->add_r_int32(-1);
       },
       "f8 01 01 f8 01 ff ff ff ff ff ff ff ff ff 01"},
      {[](AllKinds* m) { m->add_r_fixed64(1); }, "b1 02 01 00 00 00 00 00 00 00"},
      {[](AllKinds* m) {
         m->add_r_string("a");
         m->add_r_string("");
       },
       "e2 02 01 61 e2 02 00"},
      {[](AllKinds* m) { m->add_r_message(); }, "fa 02 00"},
      {[](AllKinds* m) { m->add_rgroup()->set_b(2); }, "83 03 88 03 02 84 03"},
      {[](AllKinds* m) {
         m->add_p_int32(1);
         m->add_p_int32(-1);
       },
       "9a 03 0b 01 ff ff ff ff ff ff ff ff ff 01"},
      {[](AllKinds* m) {
         m->add_p_sint64(-1);
         m->add_p_sint64(1);
       },
       "c2 03 02 01 02"},
      {[](AllKinds* m) {
         m->add_p_fixed32(1);
         m->add_p_fixed32(2);
       },
       "ca 03 08 01 00 00 00 02 00 00 00"},
      {[](AllKinds* m) { m->add_p_double(1.0); }, "f2 03 08 00 00 00 00 00 00 f0 3f"},
      {[](AllKinds* m) {
         m->add_p_bool(true);
         m->add_p_bool(false);
       },
       "fa 03 02 01 00"},
      {[](AllKinds* m) {
         m->add_p_enum(KIND_ONE);
         m->add_p_enum(KIND_BIG);
       },
       "82 04 03 01 e8 07"},
      {[](AllKinds* m) { m->mutable_p_int32(); }, ""},
      {[](AllKinds* m) { m->SetExtension(::tarvex_test::x_int32, 5); }, "c0 3e 05"},
      {[](AllKinds* m) { m->AddExtension(::tarvex_test::x_packed_sint64, -1); }, "da 3e 01 01"},
      {[](AllKinds* m) { m->MutableExtension(::tarvex_test::x_message); }, "d2 3e 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    AllKinds message;
    c.set(&message);
    EXPECT_EQ(ToHex(Serialize(message)), c.hex);
    AllKinds flat;
    ASSERT_TRUE(flat.ParseFromString(FromHex(c.hex)));
    EXPECT_EQ(ToHex(Serialize(flat)), c.hex);
    EXPECT_TRUE(flat.GetReflection()->UnknownFieldsOrEmpty(flat).empty());
    AllKinds chunked;
    ASSERT_TRUE(ParseInChunks(&chunked, FromHex(c.hex), 1));
    EXPECT_EQ(ToHex(Serialize(chunked)), c.hex);
  }
}

TEST(GeneratedMessageWireTest, EveryFieldKindTogetherRoundTrips) {
  AllKinds full;
  FillAllKinds(&full);
  const std::string bytes = Serialize(full);
  for (int chunk : {0, 1, 3, 17}) {
    SCOPED_TRACE(chunk);
    AllKinds parsed;
    ASSERT_TRUE(chunk == 0 ? parsed.ParseFromString(bytes) : ParseInChunks(&parsed, bytes, chunk));
    EXPECT_EQ(Serialize(parsed), bytes);
    EXPECT_TRUE(parsed.GetReflection()->UnknownFieldsOrEmpty(parsed).empty());
    EXPECT_EQ(parsed.r_string(1), std::string(300, 'q'));
    EXPECT_EQ(parsed.rgroup(1).b(), 1);
    EXPECT_EQ(parsed.p_enum(0), KIND_BIG);
    EXPECT_EQ(parsed.GetExtension(::tarvex_test::x_message).o_sint64(), -300);
    EXPECT_EQ(parsed.ExtensionSize(::tarvex_test::x_packed_sint64), 2);
    EXPECT_EQ(parsed.r_message_size(), 2);
  }
}

// A message parsed again and again takes each string into the string it
// already holds; a new message (on the heap or an arena) makes its strings
// first. Lengths around the 16-byte block and the small-string room, runs of
// a repeated field under its two-byte tag, and chunk edges anywhere all
// give back exactly the bytes written.
TEST(GeneratedMessageWireTest, StringsAreReadWholeIntoNewAndReusedFields) {
  const size_t lengths[] = {0, 1, 15, 16, 17, 40, 300, 16, 15, 1, 0};
  auto text = [](size_t size, char first) {
    std::string value(size, ' ');
    for (size_t i = 0; i < size; ++i) value[i] = static_cast<char>(first + i % 23);
    return value;
  };
  AllKinds reused;
  Arena arena;
  for (int chunk : {0, 1, 7}) {
    for (size_t size : lengths) {
      SCOPED_TRACE(::testing::Message() << "chunk " << chunk << ", size " << size);
      AllKinds written;
      written.set_o_string(text(size, 'a'));
      written.add_r_string(text(size, 'b'));
      written.add_r_string(text(size + 1, 'c'));
      written.add_r_string("");
      written.set_o_bytes(text(size, 'd'));
      const std::string bytes = Serialize(written);
      auto parse = [&](AllKinds* into) {
        return chunk == 0 ? into->ParseFromString(bytes) : ParseInChunks(into, bytes, chunk);
      };
      AllKinds fresh;
      AllKinds* on_arena = Arena::CreateMaybeMessage<AllKinds>(&arena);
      for (AllKinds* parsed : {&reused, &fresh, on_arena}) {
        ASSERT_TRUE(parse(parsed));
        EXPECT_EQ(parsed->o_string(), written.o_string());
        EXPECT_EQ(parsed->o_bytes(), written.o_bytes());
        ASSERT_EQ(parsed->r_string_size(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(parsed->r_string(i), written.r_string(i));
        EXPECT_EQ(Serialize(*parsed), bytes);
      }
    }
  }
}

// tvx3: unset values are not written, enums are open, strings are UTF-8.
TEST(GeneratedMessageWireTest, Tvx3FieldsWithoutPresence) {
  struct Case {
    std::function<void(Implicit*)> set;
    const char* hex;
  };
  const Case cases[] = {
      {[](Implicit* m) { m->set_i32(0); }, ""},
      {[](Implicit* m) { m->set_i32(-1); }, "08 ff ff ff ff ff ff ff ff ff 01"},
      {[](Implicit* m) { m->set_s(""); }, ""},
      {[](Implicit* m) { m->set_s("x"); }, "12 01 78"},
      {[](Implicit* m) { m->set_b(std::string("\xc3\x28", 2)); }, "1a 02 c3 28"},
      {[](Implicit* m) { m->set_e(::tarvex_test3::OPEN_ZERO); }, ""},
      {[](Implicit* m) { m->set_e(static_cast<::tarvex_test3::Open>(99)); }, "20 63"},
      // A double compares unequal to 0.0 to be present.
      {[](Implicit* m) { m->set_d(-0.0); }, ""},
      {[](Implicit* m) { m->set_d(std::numeric_limits<double>::quiet_NaN()); },
       "29 00 00 00 00 00 00 f8 7f"},
      {[](Implicit* m) {
         m->add_packed(1);
         m->add_packed(2);
       },
       "32 02 01 02"},
      {[](Implicit* m) {
         m->add_unpacked(1);
         m->add_unpacked(2);
       },
       "38 01 38 02"},
      {[](Implicit* m) { m->mutable_sub(); }, "42 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    Implicit message;
    c.set(&message);
    std::string bytes;
    ASSERT_TRUE(message.SerializeToString(&bytes));
    EXPECT_EQ(ToHex(bytes), c.hex);
    Implicit parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    std::string again;
    ASSERT_TRUE(parsed.SerializeToString(&again));
    EXPECT_EQ(again, bytes);
  }

  Implicit message;
  ASSERT_TRUE(message.ParseFromString(FromHex("08 00 20 63")));  // a zero read is dropped
  EXPECT_EQ(static_cast<int>(message.e()), 99);
  EXPECT_TRUE(message.GetReflection()->UnknownFieldsOrEmpty(message).empty());
  std::string written;
  ASSERT_TRUE(message.SerializeToString(&written));
  EXPECT_EQ(ToHex(written), "20 63");
  QuietLogScope quiet;
  EXPECT_FALSE(Implicit().ParseFromString(FromHex("12 02 c3 28")));  // not UTF-8
  EXPECT_FALSE(Implicit().ParseFromString(FromHex("42 04 12 02 c3 28")));
}

// Serializing a tvx3 string that is not UTF-8, singular or repeated: each
// such value is logged as an error naming its field and written unchanged.
std::vector<std::string>* captured_errors = nullptr;
void CaptureError(LogLevel level, const char*, int32_t, const std::string& message) {
  if (level == LOGLEVEL_ERROR && captured_errors != nullptr) captured_errors->push_back(message);
}

TEST(GeneratedMessageWireTest, Tvx3StringsThatAreNotUtf8AreLoggedAndWritten) {
  const std::string invalid("\xc3\x28", 2);
  Implicit message;
  message.set_s(invalid);
  message.add_r_s("fine");
  message.add_r_s(invalid);
  message.add_r_s(invalid);
  std::vector<std::string> errors;
  captured_errors = &errors;
  const LogHandler previous = SetLogHandler(&CaptureError);
  std::string bytes;
  const bool written = message.SerializeToString(&bytes);
  SetLogHandler(previous);
  captured_errors = nullptr;
  ASSERT_TRUE(written);
  EXPECT_EQ(ToHex(bytes), "12 02 c3 28 4a 04 66 69 6e 65 4a 02 c3 28 4a 02 c3 28");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("'tarvex_test3.Implicit.s'"), std::string::npos) << errors[0];
  for (int i : {1, 2}) {
    EXPECT_NE(errors[i].find("'tarvex_test3.Implicit.r_s'"), std::string::npos) << errors[i];
    EXPECT_NE(errors[i].find("serializing"), std::string::npos) << errors[i];
  }

  // Read back, the first string that is not UTF-8 fails the parse, in a run
  // of repeated elements as in a singular field.
  struct Case {
    const char* hex;
    const char* field;
  };
  for (const Case& c : {Case{"12 02 c3 28", "'tarvex_test3.Implicit.s'"},
                        Case{"4a 04 66 69 6e 65 4a 02 c3 28 4a 01 61", "'tarvex_test3.Implicit.r_s'"}}) {
    SCOPED_TRACE(c.hex);
    errors.clear();
    captured_errors = &errors;
    const LogHandler before = SetLogHandler(&CaptureError);
    Implicit parsed;
    const bool parsed_ok = parsed.ParseFromString(FromHex(c.hex));
    SetLogHandler(before);
    captured_errors = nullptr;
    EXPECT_FALSE(parsed_ok);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.field), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("parsing"), std::string::npos) << errors[0];
  }
}

// A tvx3 string of each length up to past the 16-byte block, with its one
// non-ASCII part at each place: only its own bytes are checked, never the
// bytes after it (here a bytes field that is not UTF-8), and a string that
// is not UTF-8 fails the parse wherever the bad byte sits.
TEST(GeneratedMessageWireTest, Tvx3StringsOfEveryShortLengthAreCheckedOnTheirOwnBytes) {
  QuietLogScope quiet;
  const std::string after = std::string("\x1a\x02\xc3\x28", 4);  // b: "\xc3\x28"
  for (size_t size = 0; size <= 20; ++size) {
    struct Variant {
      std::string text;
      bool valid;
    };
    std::vector<Variant> variants = {{std::string(size, 'a'), true}};
    for (size_t at = 0; at < size; ++at) {
      std::string bad(size, 'a');
      bad[at] = '\xff';
      variants.push_back({bad, false});
      if (at + 1 < size) {
        std::string two_byte(size, 'a');
        two_byte[at] = '\xc3';
        two_byte[at + 1] = '\xa9';
        variants.push_back({two_byte, true});
      }
    }
    for (const Variant& variant : variants) {
      SCOPED_TRACE(ToHex(variant.text));
      const std::string payload =
          std::string("\x12", 1) + static_cast<char>(size) + variant.text + after;
      Implicit flat;
      EXPECT_EQ(flat.ParseFromString(payload), variant.valid);
      Implicit chunked;
      EXPECT_EQ(ParseInChunks(&chunked, payload, 3), variant.valid);
      if (variant.valid) {
        EXPECT_EQ(flat.s(), variant.text);
        EXPECT_EQ(chunked.s(), variant.text);
        EXPECT_EQ(flat.b(), std::string("\xc3\x28", 2));
      }
    }
  }
}

// Forms a reader accepts besides its own, and what the message then writes.
TEST(GeneratedMessageWireTest, OtherLegalFormsAreReadAndWrittenInTheFieldsOwnForm) {
  struct Case {
    const char* input;
    const char* written;
  };
  const Case cases[] = {
      {"fa 01 02 01 02", "f8 01 01 f8 01 02"},      // packed run of an unpacked field
      {"98 03 01 98 03 02", "9a 03 02 01 02"},      // elements of a packed field
      {"9a 03 01 01 98 03 02", "9a 03 02 01 02"},   // both, appended in order
      {"80 01 05", "80 01 05"},                     // undeclared closed-enum number: unknown
      {"82 04 03 01 05 02", "82 04 01 01 80 04 05 80 04 02"},  // packed: 5 and 2 unknown
      {"0a 01 05", "0a 01 05"},                     // wrong wire type: unknown
      {"f8 07 05", "f8 07 05"},                     // no such field: unknown
      {"c8 3e 05", "c8 3e 05"},                     // extension range, no extension
      {"08 01 08 02", "08 02"},                     // last value wins
      {"8a 01 02 08 01 8a 01 02 10 02", "8a 01 04 08 01 10 02"},  // sub-messages merge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    AllKinds message;
    ASSERT_TRUE(message.ParseFromString(FromHex(c.input)));
    EXPECT_EQ(ToHex(Serialize(message)), c.written);
    AllKinds chunked;
    ASSERT_TRUE(ParseInChunks(&chunked, FromHex(c.input), 1));
    EXPECT_EQ(ToHex(Serialize(chunked)), c.written);
  }
}

TEST(GeneratedMessageWireTest, MalformedPayloadsFail) {
  const char* const cases[] = {
      "08",                                   // varint missing
      "08 ff",                                // varint cut short
      "10 ff ff ff ff ff ff ff ff ff ff 01",  // 11-byte varint
      "3d 01 02",                             // fixed32 cut short
      "41 01 02 03",                          // fixed64 cut short
      "72 05 61 62",                          // string past the end
      "72 ff ff ff ff 0f 61",                 // string longer than any input
      "8a 01 05 08 01",                       // sub-message past the end
      "8a 01 02 08 ff",                       // bad varint inside a sub-message
      "8a 01 02 0c 00",                       // sub-message ends on an end tag
      "93 01 98 01 01",                       // group never closed
      "93 01 98 01 01 9c 01",                 // group closed by another number
      "83 03 88 03 02 94 01",                 // repeated group closed by another number
      "9a 03 05 01 02",                       // packed run past the end
      "9a 03 01 ff",                          // packed varint past its run
      "ca 03 03 01 02 03",                    // packed fixed32 run of 3 bytes
      "82 04 02 01 ff",                       // packed closed enum, bad varint
      "d2 3e 05 08",                          // message extension past the end
      "0e", "0f",                             // wire types 6 and 7
      "00",                                   // field number 0
      "80 80 80 80 80 01",                    // 6-byte tag
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    AllKinds message;
    EXPECT_FALSE(message.ParseFromString(FromHex(hex)));
    AllKinds chunked;
    EXPECT_FALSE(ParseInChunks(&chunked, FromHex(hex), 1));
  }
}

}  // namespace
}  // namespace veltra::tarvex::testing
