// The sanitizer build's check on a descriptor pool's lock: an entry point
// called by a thread that already holds that pool's lock fails at once,
// naming itself and the entry point that took the lock, where it would
// otherwise wait for itself for ever. The re-entrant call here is made on
// purpose, from a fallback database that the pool asks under its lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace veltra::tarvex {
namespace {

// Looks a file up in `pool` while the pool asks it for one.
class ReenteringDatabase : public SimpleDescriptorDatabase {
 public:
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    if (pool != nullptr) (void)pool->FindFileByName("other.tvx");
    return SimpleDescriptorDatabase::FindFileByName(name, output);
  }
  const DescriptorPool* pool = nullptr;
};

TEST(DescriptorPoolLockCheckTest, ReenteringAPoolsLockIsFatalAndNamesTheEntryPoint) {
#ifndef TARVEX_CHECK_POOL_LOCKS
  GTEST_SKIP() << "the check is built into the sanitizer build only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FileDescriptorTvx plain;
  plain.set_name("plain.tvx");
  plain.add_message_type()->set_name("M");
  ReenteringDatabase database;
  ASSERT_TRUE(database.Add(plain));
  DescriptorPool pool(&database, nullptr);
  database.pool = &pool;
  EXPECT_DEATH(
      {
        try {
          (void)pool.FindFileByName("plain.tvx");
        } catch (const FatalException& fatal) {
          std::fprintf(stderr, "%s\n", fatal.what());
          std::abort();
        }
      },
      "DescriptorPool::FindFileByName was called by a thread that already holds this pool's "
      "lock \\(taken by DescriptorPool::FindFileByName\\)");
}

// Looks a file up in `pool` for every error it is given.
class LookingCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string&, const std::string& element, const Message*, ErrorLocation,
                const std::string& message) override {
    errors.push_back(element + ": " + message);
    found_during_report = pool->FindFileByName("plain.tvx") != nullptr;
  }
  const DescriptorPool* pool = nullptr;
  std::vector<std::string> errors;
  bool found_during_report = false;
};

// A build's errors reach the collector once the pool's lock is released, so
// the collector may look things up in the pool.
TEST(DescriptorPoolLockCheckTest, CollectorsAreCalledWithTheLockReleased) {
  FileDescriptorTvx plain;
  plain.set_name("plain.tvx");
  plain.add_message_type()->set_name("M");
  FileDescriptorTvx broken;
  broken.set_name("broken.tvx");
  DescriptorTvx* message = broken.add_message_type();
  message->set_name("B");
  FieldDescriptorTvx* field = message->add_field();
  field->set_name("f");
  field->set_number(1);
  field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  field->set_type_name("Undefined");  // reported during the build
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(plain));
  ASSERT_TRUE(database.Add(broken));
  LookingCollector collector;
  DescriptorPool pool(&database, &collector);
  collector.pool = &pool;
  EXPECT_EQ(pool.FindFileByName("broken.tvx"), nullptr);
  EXPECT_EQ(collector.errors, std::vector<std::string>{"B.f: \"Undefined\" is not defined."});
  EXPECT_TRUE(collector.found_during_report);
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
