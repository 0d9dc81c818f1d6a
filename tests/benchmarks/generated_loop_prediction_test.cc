// The predicted jumps of generated field loops (dataset 4's small types):
// into the case of the first or second field at the loop's entry, and of
// the next or the one after it after a field, a repeated field's run too. Every order of fields, every cut of
// the bytes and every chunking must reach the reflective parse's verdict
// and, on success, its serialization.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex {
namespace {

using testing::Delimited;
using testing::Tag;
using testing::Varint;
namespace m4 = ::benchmarks::veltra_message4;

// What a parse reached: its serialization, or a mark of failure.
std::string Outcome(bool ok, const MessageLite& message) {
  std::string bytes;
  if (!ok) return "(failed)";
  EXPECT_TRUE(message.SerializePartialToString(&bytes));
  return bytes;
}

template <typename T>
void ExpectSameAsReflective(const std::string& bytes) {
  DynamicMessageFactory factory;
  std::unique_ptr<Message> dynamic(
      factory.GetPrototype(T::default_instance().GetDescriptor())->NewInstance());
  const std::string expected = Outcome(dynamic->ParsePartialFromString(bytes), *dynamic);
  T flat;
  EXPECT_EQ(Outcome(flat.ParsePartialFromString(bytes), flat), expected);
  for (int block : {1, 3}) {
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block);
    T chunked;
    EXPECT_EQ(Outcome(chunked.ParsePartialFromZeroCopyStream(&stream), chunked), expected)
        << "block " << block;
  }
}

// Message8768: 1 string, 2 Message8572, 3 bool, 4 repeated Message8774,
// 5 int64, 6 UnusedEmptyMessage, 7 string. Message8815 holds it as its
// repeated field 2, after 1 UnusedEmptyMessage, before 3 bool.
TEST(GeneratedLoopPrediction, FieldOrdersCutsAndChunksMatchTheReflectiveParse) {
  const std::string s1 = Delimited(1, "one");
  const std::string m2 = Delimited(2, "");
  const std::string b3 = Tag(3, 0) + Varint(1);
  const std::string r4 = Delimited(4, "");
  const std::string i5 = Tag(5, 0) + Varint(uint64_t{1} << 40);
  const std::string e6 = Delimited(6, "");
  const std::string s7 = Delimited(7, "seven");
  const std::string unknown = Tag(9, 0) + Varint(2);
  const std::vector<std::string> bodies = {
      s1 + m2 + b3 + r4 + r4 + i5 + e6 + s7,  // every field, in order
      b3 + r4 + i5,                           // first two fields absent
      m2 + r4,                                // first field absent
      s1 + b3 + i5 + s7,                      // every other field
      r4 + e6,                                // a run, then the field after next
      r4 + r4 + r4 + i5 + s7,                 // a run, then the next field
      r4 + s7,                                // a run, then a later field
      r4 + unknown + r4,                      // a run ended by an unknown field
      r4 + s1 + r4,                           // a run, then an earlier field
      s1 + s1 + e6 + e6,                      // repeats of singular fields
      s1,                                     // only the first field
      unknown + s1,
      Tag(1, 0) + Varint(5) + s7,             // first number, wrong wire type
      "",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(::testing::PrintToString(body));
    // Top level, and as sub-messages: alone, first, among others.
    const std::vector<std::string> inputs = {
        body,
        Delimited(2, body),
        Delimited(1, "") + Delimited(2, body) + Delimited(2, body) + Tag(3, 0) + Varint(1),
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string& input = inputs[i];
      for (size_t cut = 0; cut <= input.size(); ++cut) {
        const std::string kept = input.substr(0, cut);
        if (i == 0) {
          ExpectSameAsReflective<m4::Message8768>(kept);
        } else {
          ExpectSameAsReflective<m4::Message8815>(kept);
        }
      }
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
