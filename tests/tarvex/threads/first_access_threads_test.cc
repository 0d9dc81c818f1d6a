// The first descriptor access of a process, from eight threads at once:
// four ask for the same type, the others for types of three files, one of
// which imports another. Every thread must get the one descriptor and
// reflection of its type, fully built, and neither a deadlock nor a race.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/threads_test_envelope.tvx.h"
#include "tests/tarvex/threads/threads_test_messages.tvx.h"
#include "tests/tarvex/threads/threads_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"

namespace tvxtest::threads {
namespace {

const veltra::tarvex::Message& TypeOfThread(int index) {
  switch (index) {
    case 4: return threads3::Tally::default_instance();
    case 5: return Envelope::default_instance();
    case 6: return Leaf::default_instance();
    case 7: return Empty::default_instance();
    default: return Reply::default_instance();
  }
}

// What a thread saw: the records' addresses (the same objects for every
// caller) and what the descriptor holds.
std::string DescribeType(int index) {
  const veltra::tarvex::Message& message = TypeOfThread(index);
  const veltra::tarvex::Descriptor* descriptor = message.GetDescriptor();
  const veltra::tarvex::Reflection* reflection = message.GetReflection();
  if (descriptor == nullptr || reflection == nullptr) return "no metadata";
  return std::to_string(reinterpret_cast<uintptr_t>(descriptor)) + " " +
         std::to_string(reinterpret_cast<uintptr_t>(reflection)) + " " +
         descriptor->file()->name() + "\n" + descriptor->DebugString();
}

TEST(FirstAccessThreadsTest, FirstDescriptorAccessOfSameAndDifferentTypes) {
  ExpectSameAsAlone(DescribeType);
  // The printed type is the schema's, not an empty shell.
  EXPECT_NE(DescribeType(0).find("repeated int32 ids = 3 [packed = true];"), std::string::npos);
  EXPECT_NE(DescribeType(5).find("optional .tvxtest.threads.Reply reply = 2;"), std::string::npos);
}

}  // namespace
}  // namespace tvxtest::threads
