// One DynamicMessageFactory shared by eight threads: first prototypes of
// the same and of different types requested at once, each thread parsing,
// printing and serializing messages of its own; then one const dynamic
// message that every thread prints and serializes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/shared_reply.h"
#include "tests/tarvex/threads/threads_test_envelope.tvx.h"
#include "tests/tarvex/threads/threads_test_messages.tvx.h"
#include "tests/tarvex/threads/threads_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/message.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::Message;

struct Sample {
  const Descriptor* type;
  std::string bytes;
};

// A filled message of each of three types, as bytes.
std::vector<Sample> Samples() {
  Reply reply;
  FillReply(&reply);
  Envelope envelope;
  envelope.set_route("dynamic");
  *envelope.add_history() = reply;
  threads3::Tally tally;
  tally.set_name("t");
  tally.add_steps(300);
  tally.mutable_next()->set_total(-1);
  return {{reply.GetDescriptor(), reply.SerializeToNewString()},
          {envelope.GetDescriptor(), envelope.SerializeToNewString()},
          {tally.GetDescriptor(), tally.SerializeToNewString()}};
}

// Text and bytes of `message`.
std::string PrintAndSerialize(const Message& message) {
  return message.ToShortDebugText() + "\n" + message.SerializeToNewString();
}

TEST(DynamicFactoryThreadsTest, FirstPrototypesOfSameAndDifferentTypes) {
  const std::vector<Sample> samples = Samples();
  DynamicMessageFactory factory;
  ExpectSameAsAlone([&](int index) -> std::string {
    // Threads 0 to 4 share the first type; the others take one each.
    const Sample& sample = samples[index < 5 ? 0 : index - 5];
    const Message* prototype = factory.GetPrototype(sample.type);
    if (prototype == nullptr) return "no prototype";
    std::unique_ptr<Message> message(prototype->NewInstance());
    if (!message->ParseFromString(sample.bytes)) return "not parsed";
    return PrintAndSerialize(*message);
  });
}

TEST(DynamicFactoryThreadsTest, SharedConstDynamicMessage) {
  const std::vector<Sample> samples = Samples();
  DynamicMessageFactory factory;
  std::vector<std::unique_ptr<Message>> shared;
  for (const Sample& sample : samples) {
    shared.emplace_back(factory.GetPrototype(sample.type)->NewInstance());
    ASSERT_TRUE(shared.back()->ParseFromString(sample.bytes));
  }
  ExpectSameAsAlone([&](int index) {
    const Message& message = *shared[index % shared.size()];
    return PrintAndSerialize(message);
  });
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(shared[i]->SerializeToNewString(), samples[i].bytes);
  }
}

}  // namespace
}  // namespace tvxtest::threads
