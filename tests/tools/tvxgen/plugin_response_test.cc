// Reading a plugin's response without the runtime: the fields tvxgen needs,
// unknown fields skipped, and every malformed response refused without a
// crash, whatever its bytes.
#include "tools/tvxgen/plugin_response.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/tvxgen/wire_writer.h"

namespace tvxgen {
namespace {

// Encodes one file record: name in field 1, insertion point in field 2, content in field 3. A null
// insertion_point leaves field 2 out altogether, which the first test expects to come back as
// has_insertion_point false.
std::string FileEntry(const std::string& name, const std::string& content,
                      const std::string* insertion_point = nullptr) {
  WireWriter file;
  file.Bytes(1, name);
  if (insertion_point != nullptr) file.Bytes(2, *insertion_point);
  file.Bytes(3, content);
  return file.bytes();
}

TEST(PluginResponseTest, ReadsEveryFieldAndSkipsUnknownOnes) {
  const std::string point = "here";
  WireWriter file;
  file.Bytes(1, "a.txt");
  file.Varint(7, 300);  // unknown varint
  file.Bytes(2, point);
  WireWriter info;
  info.Varint(1, 4);
  file.Record(4, info);  // generated code info: not needed by tvxgen
  file.Bytes(3, "text");
  WireWriter response;
  // All 64 bits set, so the varint takes its full ten bytes and a decoder that narrowed the value
  // would fail the comparison below.
  response.Varint(2, 0xffffffffffffffffu);
  response.Record(3, file);
  response.Bytes(3, FileEntry("b.txt", ""));
  response.Bytes(1, "trouble");
  // An unknown group holding a nested group, a fixed64 and a fixed32.
  std::string bytes = response.bytes() + "\x2b\x33\x09" + std::string(8, 'x') + "\x34\x0d" +
                      std::string(4, 'y') + "\x2c";

  PluginResponse decoded;
  std::string error;
  ASSERT_TRUE(DecodePluginResponse(bytes, &decoded, &error)) << error;
  EXPECT_TRUE(decoded.has_error);
  EXPECT_EQ(decoded.error, "trouble");
  EXPECT_EQ(decoded.supported_features, 0xffffffffffffffffu);
  ASSERT_EQ(decoded.files.size(), 2u);
  EXPECT_EQ(decoded.files[0].name, "a.txt");
  EXPECT_TRUE(decoded.files[0].has_insertion_point);
  EXPECT_EQ(decoded.files[0].insertion_point, "here");
  EXPECT_EQ(decoded.files[0].content, "text");
  EXPECT_FALSE(decoded.files[1].has_insertion_point);
  EXPECT_EQ(decoded.files[1].content, "");

  // The same decoded object is passed again, still holding an error and two files, so decoding has
  // to clear old results. An empty input is a valid response with nothing set.
  ASSERT_TRUE(DecodePluginResponse("", &decoded, &error));
  EXPECT_FALSE(decoded.has_error);
  EXPECT_TRUE(decoded.files.empty());
}

TEST(PluginResponseTest, MalformedResponsesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A tag is the field number times 8 plus the wire type: 0x2b is 5 * 8 + 3, the start of group 5,
  // and 0x34 is 6 * 8 + 4, the end of group 6, so that pair does not match. Splitting a literal
  // before "abc" stops the hex escape from taking in the letters, and the explicit length 2 keeps
  // the zero bytes.
  const Case cases[] = {
      {"tag cut short", "\x8a"},
      {"field number 0", std::string("\x00\x00", 2)},
      {"wire type 6", "\x0e"},
      {"wire type 7", "\x0f"},
      {"varint of eleven bytes", "\x10" + std::string(10, '\xff') + "\x01"},
      {"varint cut short", "\x10\xff"},
      {"error text past the end",
       "\x0a\x05"
       "abc"},
      {"length beyond 64 bits", "\x0a" + std::string(10, '\xff')},
      {"file entry past the end",
       "\x1a\x10"
       "\x0a\x01"
       "a"},
      {"bad field inside a file entry", "\x1a\x02\x0a\x05"},
      {"end group without a start", "\x2c"},
      {"group closed with another number", "\x2b\x34"},
      {"group never closed", "\x2b\x08\x01"},
      {"fixed64 cut short", "\x29\x01\x02"},
      {"fixed32 cut short", "\x2d\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginResponse decoded;
    std::string error;
    EXPECT_FALSE(DecodePluginResponse(c.bytes, &decoded, &error));
    EXPECT_NE(error.find("malformed response"), std::string::npos);
  }
}

// Mutations of a sound response: each is decoded or refused, never a crash.
// The sanitizer build checks every read.
TEST(PluginResponseTest, MutatedResponsesNeverCrash) {
  const std::string point = "p";
  WireWriter response;
  response.Varint(2, 1);
  response.Bytes(3, FileEntry("dir/a.txt", "content of a"));
  response.Bytes(3, FileEntry("dir/a.txt", "inserted", &point));
  response.Bytes(1, "oops");
  const std::string base = response.bytes();
  // The seed is fixed, so every run makes the same edits and a failing round can be reproduced.
  std::mt19937 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<char>(random());
          break;
        case 1:
          bytes.erase(at, 1 + random() % 3);
          break;
        default:
          bytes.insert(at, 1, static_cast<char>(random()));
          break;
      }
      // Erasing can remove the last byte, and the next edit takes random() modulo the size, which
      // must not be zero.
      if (bytes.empty()) bytes = "\x08";
    }
    PluginResponse decoded;
    std::string error;
    if (DecodePluginResponse(bytes, &decoded, &error)) {
      // Content can only come from the input, so the files together cannot hold more bytes than
      // were given; a larger total would mean a length reached past its data.
      size_t total = 0;
      for (const PluginOutputFile& file : decoded.files) total += file.content.size();
      EXPECT_LE(total, bytes.size());
    }
  }
}

}  // namespace
}  // namespace tvxgen
