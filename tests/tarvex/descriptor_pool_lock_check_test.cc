// The sanitizer build's check on a descriptor pool's lock: an entry point
// called by a thread that already holds that pool's lock fails at once,
// naming itself and the entry point that took the lock, where it would
// otherwise wait for itself for ever. The re-entrant call here is made on
// purpose, from a fallback database that the pool asks under its lock.
//
// And the reports of a pool with a lock, delivered once the lock is
// released: to collectors that look things up in the pool, fail builds of
// their own, or throw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tarvex/file_with_errors.h"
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

// Records "file: element" for every error; throws at the error numbered
// `throw_at` (counting from 0 over its life), or looks `nested_lookup` up
// in `pool` at every error of `nesting_file`.
class ScriptedCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const Message*,
                ErrorLocation, const std::string&) override {
    errors.push_back(filename + ": " + element);
    if (static_cast<int>(errors.size()) - 1 == throw_at) throw std::runtime_error(errors.back());
    if (filename == nesting_file) {
      const bool found = pool->FindFileByName(nested_lookup) != nullptr;
      errors.push_back(nested_lookup + (found ? " found" : " not found"));
    }
  }
  std::vector<std::string> errors;
  int throw_at = -1;
  std::string nesting_file;
  std::string nested_lookup;
  const DescriptorPool* pool = nullptr;
};

// A collector that stops a lookup by throwing: the exception reaches the
// lookup's caller with the pool's lock free, and the reports it had not
// received yet are dropped with it. The pool answers the next lookup, whose
// own reports arrive whole. Through two entry points.
TEST(DescriptorPoolLockCheckTest, AThrowingCollectorsExceptionReachesTheCaller) {
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(FileWithErrors("bad.tvx", "In_bad", 3)));
  FileDescriptorTvx plain;
  plain.set_name("plain.tvx");
  plain.add_message_type()->set_name("M");
  ASSERT_TRUE(database.Add(plain));
  const std::vector<std::string> all_three = {"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1",
                                              "bad.tvx: In_bad.f2"};
  const std::pair<const char*, bool (*)(const DescriptorPool&)> lookups[] = {
      {"FindFileByName",
       [](const DescriptorPool& pool) { return pool.FindFileByName("bad.tvx") != nullptr; }},
      {"FindMessageTypeByName",
       [](const DescriptorPool& pool) { return pool.FindMessageTypeByName("In_bad") != nullptr; }},
  };
  for (const auto& [what, lookup] : lookups) {
    SCOPED_TRACE(what);
    ScriptedCollector collector;
    collector.throw_at = 1;
    DescriptorPool pool(&database, &collector);
    EXPECT_THROW(lookup(pool), std::runtime_error);
    EXPECT_EQ(collector.errors, (std::vector<std::string>{all_three[0], all_three[1]}));
    EXPECT_NE(pool.FindFileByName("plain.tvx"), nullptr);
    collector.errors.clear();
    collector.throw_at = -1;
    EXPECT_FALSE(lookup(pool));
    EXPECT_EQ(collector.errors, all_three);
  }
}

// Answers the request for `failing` with a FATAL record, which throws.
class FailingDatabase : public SimpleDescriptorDatabase {
 public:
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    if (name == failing) TVX_LOG(FATAL).AppendText("database failed");
    return SimpleDescriptorDatabase::FindFileByName(name, output);
  }
  std::string failing;
};

// An exception that leaves a lookup while its builds' reports wait for the
// lock's release: those reports still reach the collector, and the
// exception the caller. Here a file's eager import loads fail one import
// with errors and then throw at the next. The build it interrupted is gone
// from the pool: looked up again, the file reports its own errors (and no
// import cycle through itself).
TEST(DescriptorPoolLockCheckTest, ReportsMadeBeforeAnExceptionAreDeliveredAndItGoesOn) {
  FailingDatabase database;
  database.failing = "boom.tvx";
  ASSERT_TRUE(database.Add(FileWithErrors("bad.tvx", "In_bad", 2)));
  FileDescriptorTvx top;
  top.set_name("top.tvx");
  top.add_dependency("bad.tvx");
  top.add_dependency("boom.tvx");
  ASSERT_TRUE(database.Add(top));
  FileDescriptorTvx plain;
  plain.set_name("plain.tvx");
  plain.add_message_type()->set_name("M");
  ASSERT_TRUE(database.Add(plain));
  ScriptedCollector collector;
  DescriptorPool pool(&database, &collector);
  EXPECT_THROW(pool.FindFileByName("top.tvx"), FatalException);
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}));
  EXPECT_NE(pool.FindFileByName("plain.tvx"), nullptr);

  database.failing.clear();
  collector.errors.clear();
  EXPECT_EQ(pool.FindFileByName("top.tvx"), nullptr);
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1",
                                      "top.tvx: bad.tvx", "top.tvx: boom.tvx"}));
}

// A collector that throws in a pool without a lock stops the build where it
// is; the pool rolls the build back, so that a corrected description of the
// same name builds.
TEST(DescriptorPoolLockCheckTest, AThrowingCollectorOfAPoolWithoutALockLeavesNoHalfBuild) {
  ScriptedCollector collector;
  collector.throw_at = 0;
  DescriptorPool pool;
  EXPECT_THROW(pool.BuildFileWithCollector(FileWithErrors("x.tvx", "In_x", 2), &collector),
               std::runtime_error);
  EXPECT_NE(pool.BuildFileWithCollector(FileWithErrors("x.tvx", "In_x", 0), &collector), nullptr);
  EXPECT_EQ(collector.errors, std::vector<std::string>{"x.tvx: In_x.f0"});
}

// A collector whose own lookup fails a build of the same pool, on the same
// thread, receives that build's reports inside its call, and does not wait
// for itself (the test has a timeout). The outer build's later reports
// follow.
TEST(DescriptorPoolLockCheckTest, ANestedFailingLookupFromACollectorDoesNotDeadlock) {
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(FileWithErrors("outer.tvx", "In_outer", 2)));
  ASSERT_TRUE(database.Add(FileWithErrors("inner.tvx", "In_inner", 2)));
  ScriptedCollector collector;
  collector.nesting_file = "outer.tvx";
  collector.nested_lookup = "inner.tvx";
  DescriptorPool pool(&database, &collector);
  collector.pool = &pool;
  EXPECT_EQ(pool.FindFileByName("outer.tvx"), nullptr);
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{"outer.tvx: In_outer.f0", "inner.tvx: In_inner.f0",
                                      "inner.tvx: In_inner.f1", "inner.tvx not found",
                                      "outer.tvx: In_outer.f1", "inner.tvx: In_inner.f0",
                                      "inner.tvx: In_inner.f1", "inner.tvx not found"}));
}

}  // namespace
}  // namespace veltra::tarvex
