// The generated message factory: prototype lookups by file, types of other
// pools, and duplicate registrations.
#include "veltra/tarvex/generated_message_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "tests/tarvex/descriptor_test_peer.h"
#include "tests/tarvex/dynamic_test_messages.tvx.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/generated_file_table.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FatalText;

// A file in the generated pool: message Outer { message Inner {} }, whose
// table already holds its metadata (metadata order: Inner, then Outer).
struct GeneratedFile {
  const FileDescriptor* file;
  DynamicMessageFactory prototypes;
  const Message* defaults[2];
  TypeMetadataPair metadata[2];
  std::once_flag once;
  internal::GeneratedFileTable table{};

  GeneratedFile() {
    FileSpec spec{"gen/factory.tvx", "gen", FileDescriptor::SYNTAX_TVX2};
    MessageSpec outer{"Outer"};
    outer.nested_types = {MessageSpec{"Inner"}};
    spec.message_types = {outer};
    file = internal::DescriptorTestPeer::Build(DescriptorPool::InternalGeneratedPool(), spec);
    const Descriptor* types[2] = {file->message_type(0)->nested_type(0), file->message_type(0)};
    for (int i = 0; i < 2; ++i) {
      defaults[i] = prototypes.GetPrototype(types[i]);
      metadata[i] = defaults[i]->TypeMetadata();
    }
    table.file_name = "gen/factory.tvx";
    table.once_flag = &once;
    table.message_count = 2;
    table.prototypes = defaults;
    table.metadata = metadata;
    std::call_once(once, [] {});  // the metadata is built already
    table.registered = 1;
    GeneratedMessageFactory::Instance()->AddFileTable(&table);
  }
};

TEST(GeneratedMessageFactoryTest, FirstRequestRegistersEveryTypeOfTheFile) {
  static GeneratedFile* generated = new GeneratedFile;
  MessageFactory* factory = MessageFactory::ForGeneratedTypes();
  ASSERT_EQ(factory, GeneratedMessageFactory::Instance());
  const Descriptor* outer = generated->file->message_type(0);
  EXPECT_EQ(factory->GetPrototype(outer->nested_type(0)), generated->defaults[0]);
  EXPECT_EQ(factory->GetPrototype(outer), generated->defaults[1]);

  // A second entry for a known type is refused; the first stays.
  GeneratedMessageFactory::Instance()->AddType(outer, generated->defaults[0]);
  EXPECT_EQ(factory->GetPrototype(outer), generated->defaults[1]);

  EXPECT_EQ(FatalText([&] { GeneratedMessageFactory::Instance()->AddFileTable(&generated->table); }),
            "File is already registered: gen/factory.tvx");
}

TEST(GeneratedMessageFactoryTest, TypesOutsideTheGeneratedPoolOrWithoutATableAreUnknown) {
  MessageFactory* factory = MessageFactory::ForGeneratedTypes();
  // The same file built into a pool of its own.
  DescriptorPool pool;
  FileDescriptorTvx copy;
  dyn::Wide::default_instance().GetDescriptor()->file()->CopyTo(&copy);
  ASSERT_NE(pool.BuildFile(copy), nullptr);
  EXPECT_EQ(factory->GetPrototype(pool.FindMessageTypeByName("dyn.Wide")), nullptr);

  FileSpec spec{"gen/unregistered.tvx", "genu", FileDescriptor::SYNTAX_TVX3};
  spec.message_types = {MessageSpec{"Lonely"}};
  const FileDescriptor* file =
      internal::DescriptorTestPeer::Build(DescriptorPool::InternalGeneratedPool(), spec);
  QuietLogScope quiet;
  EXPECT_EQ(factory->GetPrototype(file->message_type(0)), nullptr);
}

}  // namespace
}  // namespace veltra::tarvex
