// Eight threads print the same file of a pool that loads its files from a
// database, each looking the file up first. Its options are printed by
// re-reading them as the pool's own options types (the pool holds its own
// copy of the descriptor schema and a custom option), which must not write
// into the options message the file shares with every other printer.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/threads/run_together.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/simple_descriptor_database.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::FileDescriptor;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::SimpleDescriptorDatabase;
using veltra::tarvex::TextFormat;

constexpr char kServedFile[] = R"(
  name: "threads/served.tvx" package: "served"
  dependency: "veltra/tarvex/descriptor.tvx"
  options { java_package: "x" }
  message_type {
    name: "Ping"
    field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32
            options { deprecated: true } }
  }
  extension { name: "weight" number: 50000 label: LABEL_OPTIONAL type: TYPE_INT32
              extendee: ".veltra.tarvex.MessageOptions" }
)";

TEST(DatabasePoolDebugStringThreadsTest, FileOfADatabasePoolPrintedByEightThreads) {
  SimpleDescriptorDatabase database;
  FileDescriptorTvx schema;
  FileDescriptorTvx::default_instance().GetDescriptor()->file()->CopyTo(&schema);
  ASSERT_TRUE(database.Add(schema));
  FileDescriptorTvx served;
  ASSERT_TRUE(TextFormat::ParseText(kServedFile, &served));
  // (served.weight) = 3, in wire form as the option interpreter leaves it:
  // field 50000, varint.
  ASSERT_TRUE(served.mutable_message_type(0)->mutable_options()->ParseFromString(
      std::string("\x80\xb5\x18\x03", 4)));
  ASSERT_TRUE(database.Add(served));

  DescriptorPool pool(&database, nullptr);
  ExpectSameAsAlone([&pool](int) {
    const FileDescriptor* file = pool.FindFileByName("threads/served.tvx");
    return file == nullptr ? std::string("not found") : file->DebugString();
  });
  const std::string text = pool.FindFileByName("threads/served.tvx")->DebugString();
  EXPECT_NE(text.find("option java_package = \"x\";\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  option (.served.weight) = 3;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("optional int32 id = 1 [deprecated = true];"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvxtest::threads
