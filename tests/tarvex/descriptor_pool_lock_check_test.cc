// The sanitizer build's check on a descriptor pool's lock: an entry point
// called by a thread that already holds that pool's lock fails at once,
// naming itself and the entry point that took the lock, where it would
// otherwise wait for itself for ever. The re-entrant call here is made on
// purpose, from an error collector that the pool calls during a build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

// Looks a file up in `pool` from inside the pool's own build.
class ReenteringCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string&, const std::string&, const Message*, ErrorLocation,
                const std::string&) override {
    (void)pool->FindFileByName("other.tvx");
  }
  const DescriptorPool* pool = nullptr;
};

TEST(DescriptorPoolLockCheckTest, ReenteringAPoolsLockIsFatalAndNamesTheEntryPoint) {
#ifndef TARVEX_CHECK_POOL_LOCKS
  GTEST_SKIP() << "the check is built into the sanitizer build only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FileDescriptorTvx broken;
  broken.set_name("broken.tvx");
  DescriptorTvx* message = broken.add_message_type();
  message->set_name("M");
  FieldDescriptorTvx* field = message->add_field();
  field->set_name("f");
  field->set_number(1);
  field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  field->set_type_name("Undefined");  // reported during the build
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(broken));
  ReenteringCollector collector;
  DescriptorPool pool(&database, &collector);
  collector.pool = &pool;
  EXPECT_DEATH(
      {
        try {
          (void)pool.FindFileByName("broken.tvx");
        } catch (const FatalException& fatal) {
          std::fprintf(stderr, "%s\n", fatal.what());
          std::abort();
        }
      },
      "DescriptorPool::FindFileByName was called by a thread that already holds this pool's "
      "lock \\(taken by DescriptorPool::FindFileByName\\)");
}

// A lookup from another thread, or after the lock is released, is no
// re-entry.
TEST(DescriptorPoolLockCheckTest, LookupsAfterTheBuildAreNotReentrant) {
  FileDescriptorTvx plain;
  plain.set_name("plain.tvx");
  plain.add_message_type()->set_name("M");
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(plain));
  DescriptorPool pool(&database, nullptr);
  ASSERT_NE(pool.FindFileByName("plain.tvx"), nullptr);
  EXPECT_NE(pool.FindMessageTypeByName("M"), nullptr);
  EXPECT_EQ(pool.FindFileByName("missing.tvx"), nullptr);
}

}  // namespace
}  // namespace veltra::tarvex
