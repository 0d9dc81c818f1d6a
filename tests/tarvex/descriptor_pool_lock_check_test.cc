// The sanitizer build's check on a descriptor pool's lock: an entry point
// called by a thread that already holds that pool's lock fails at once,
// naming itself and the entry point that took the lock, where it would
// otherwise wait for itself for ever. The re-entrant call here is made on
// purpose, from a fallback database that the pool asks under its lock.
//
// And the reports of a pool with a lock, delivered once the lock is
// released: to collectors that look things up in the pool, fail builds of
// their own, throw or destroy the pool; the reports of a pool asked from
// inside another pool's lookup, delivered once that lookup has released its
// lock; and those of BuildFile in a pool without a lock, delivered once the
// build has ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "tests/tarvex/file_with_errors.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/descriptor_pool_database.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/simple_descriptor_database.h"
#include "veltra/tarvex/text_format.h"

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

// Pool Q loads its files from a database of pool P. A lookup in Q that
// fails a build in P holds Q's lock while P builds; P's reports reach P's
// collector once Q's lock is released, before Q's lookup returns, so the
// collector may look things up in Q (in the sanitizer build the lock check
// would end it otherwise; elsewhere it would wait for itself).
TEST(DescriptorPoolLockCheckTest, AnInnerPoolsReportsWaitForTheOuterPoolsLock) {
  SimpleDescriptorDatabase database;
  ASSERT_TRUE(database.Add(FileWithErrors("bad.tvx", "In_bad", 2)));
  ASSERT_TRUE(database.Add(FileWithErrors("plain.tvx", "M", 0)));
  LookingCollector collector;
  DescriptorPool p(&database, &collector);
  DescriptorPoolDatabase p_database(p);
  DescriptorPool q(&p_database, nullptr);
  collector.pool = &q;
  EXPECT_EQ(q.FindFileByName("bad.tvx"), nullptr);
  EXPECT_EQ(collector.errors, (std::vector<std::string>{"In_bad.f0: \"Undefined\" is not defined.",
                                                        "In_bad.f1: \"Undefined\" is not defined."}));
  EXPECT_TRUE(collector.found_during_report);
}

// Asks `pool` for "bad.tvx" at each request, then answers from its own
// files; with `temporary_collector` set, asks a pool of its own over
// `inner` instead, made for the request and destroyed before answering.
class AskingDatabase : public SimpleDescriptorDatabase {
 public:
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    if (temporary_collector != nullptr) {
      DescriptorPool temporary(inner, temporary_collector);
      (void)temporary.FindFileByName("bad.tvx");
    } else if (pool != nullptr) {
      (void)pool->FindFileByName("bad.tvx");
    }
    return SimpleDescriptorDatabase::FindFileByName(name, output);
  }
  const DescriptorPool* pool = nullptr;
  DescriptorDatabase* inner = nullptr;
  DescriptorPool::ErrorCollector* temporary_collector = nullptr;
};

// Pool Q's database asks pool P for a file that fails, then gives Q a file
// that fails too. Both pools' reports wait for Q's lock to be released:
// P's first, whose scope ended first. A collector of P that throws ends Q's
// lookup; what neither collector has received yet, of either pool, is
// dropped with it, and both pools answer the next lookup.
TEST(DescriptorPoolLockCheckTest, ReportsOfTwoPoolsAfterTheOuterLookupAndAThrowAmongThem) {
  SimpleDescriptorDatabase p_files;
  ASSERT_TRUE(p_files.Add(FileWithErrors("bad.tvx", "In_bad", 2)));
  ScriptedCollector p_collector;
  DescriptorPool p(&p_files, &p_collector);
  AskingDatabase q_files;
  q_files.pool = &p;
  ASSERT_TRUE(q_files.Add(FileWithErrors("q_bad.tvx", "In_q_bad", 2)));
  ASSERT_TRUE(q_files.Add(FileWithErrors("plain.tvx", "M", 0)));
  ScriptedCollector q_collector;
  DescriptorPool q(&q_files, &q_collector);

  EXPECT_EQ(q.FindFileByName("q_bad.tvx"), nullptr);
  EXPECT_EQ(p_collector.errors,
            (std::vector<std::string>{"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}));
  EXPECT_EQ(q_collector.errors,
            (std::vector<std::string>{"q_bad.tvx: In_q_bad.f0", "q_bad.tvx: In_q_bad.f1"}));

  p_collector.errors.clear();
  q_collector.errors.clear();
  p_collector.throw_at = 0;
  EXPECT_THROW(q.FindFileByName("q_bad.tvx"), std::runtime_error);
  EXPECT_EQ(p_collector.errors, std::vector<std::string>{"bad.tvx: In_bad.f0"});
  EXPECT_TRUE(q_collector.errors.empty());
  EXPECT_NE(q.FindFileByName("plain.tvx"), nullptr);
  p_collector.throw_at = -1;
  p_collector.errors.clear();
  EXPECT_EQ(q.FindFileByName("q_bad.tvx"), nullptr);
  EXPECT_EQ(p_collector.errors,
            (std::vector<std::string>{"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}));
  EXPECT_EQ(q_collector.errors,
            (std::vector<std::string>{"q_bad.tvx: In_q_bad.f0", "q_bad.tvx: In_q_bad.f1"}));
}

// A pool made and destroyed inside another pool's lookup (by its database)
// is gone before the outer lock is released: its reports are dropped, not
// delivered through a dangling pool (ASan would say). The outer pool's own
// reports arrive.
TEST(DescriptorPoolLockCheckTest, APoolDestroyedBeforeItsReportsAreDeliveredDropsThem) {
  SimpleDescriptorDatabase inner_files;
  ASSERT_TRUE(inner_files.Add(FileWithErrors("bad.tvx", "In_bad", 2)));
  ScriptedCollector temporary_collector;
  AskingDatabase q_files;
  q_files.inner = &inner_files;
  q_files.temporary_collector = &temporary_collector;
  ASSERT_TRUE(q_files.Add(FileWithErrors("q_bad.tvx", "In_q_bad", 1)));
  ScriptedCollector q_collector;
  DescriptorPool q(&q_files, &q_collector);
  EXPECT_EQ(q.FindFileByName("q_bad.tvx"), nullptr);
  EXPECT_TRUE(temporary_collector.errors.empty());
  EXPECT_EQ(q_collector.errors, std::vector<std::string>{"q_bad.tvx: In_q_bad.f0"});
}


// Destroys `pool` (the pool it reports for) in its call for the report
// numbered `destroy_at`, counting errors and warnings from 0, and records
// "file: element" for every report it receives.
class DestroyingCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const Message*,
                ErrorLocation, const std::string&) override {
    Receive(filename, element);
  }
  void AddWarning(const std::string& filename, const std::string& element, const Message*,
                  ErrorLocation, const std::string&) override {
    Receive(filename, element);
  }
  void Receive(const std::string& filename, const std::string& element) {
    reports.push_back(filename + ": " + element);
    if (static_cast<int>(reports.size()) - 1 == destroy_at) pool.reset();
  }
  std::unique_ptr<DescriptorPool> pool;
  int destroy_at = 1;
  std::vector<std::string> reports;
};

// base.tvx: package p; message Base { extensions 100 to 199; }
// used_0.tvx ... used_2.tvx: an empty message each, imported and not used
// warned.tvx: imports base.tvx and the three; message W { string f = 1; };
//   extend Base { int32 e = 100; }. Built with its unused imports tracked
//   as warnings, it builds with three warnings.
// bad.tvx: three errors.
void AddWarnedAndBadFiles(SimpleDescriptorDatabase* database) {
  FileDescriptorTvx base = testing::MakeFile("base.tvx", "p", {"Base"});
  DescriptorTvx_ExtensionRange* range = base.mutable_message_type(0)->add_extension_range();
  range->set_start(100);
  range->set_end(200);
  ASSERT_TRUE(database->Add(base));
  FileDescriptorTvx warned = testing::MakeFile("warned.tvx", "p", {"W"});
  warned.add_dependency("base.tvx");
  for (int i = 0; i < 3; ++i) {
    const std::string name = "used_" + std::to_string(i);
    ASSERT_TRUE(database->Add(testing::MakeFile(name + ".tvx", "u" + std::to_string(i), {"M"})));
    warned.add_dependency(name + ".tvx");
  }
  FieldDescriptorTvx* field = warned.mutable_message_type(0)->add_field();
  field->set_name("f");
  field->set_number(1);
  field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  field->set_type(FieldDescriptorTvx::TYPE_STRING);
  testing::AddExtension(&warned, "e", ".p.Base", 100);
  ASSERT_TRUE(database->Add(warned));
  ASSERT_TRUE(database->Add(FileWithErrors("bad.tvx", "In_bad", 3)));
}

// A pool over `database` reporting to `collector`, with the unused imports
// of warned.tvx tracked as warnings.
std::unique_ptr<DescriptorPool> NewPool(DescriptorDatabase* database,
                                        DestroyingCollector* collector) {
  auto pool = std::make_unique<DescriptorPool>(database, collector);
  pool->AddUnusedImportTrackFile("warned.tvx", /*is_error=*/false);
  return pool;
}

// Whether a lookup in `pool` found nothing; it may destroy the pool.
using Lookup = bool (*)(const DescriptorPool& pool, const Descriptor* base);

// A collector that destroys its pool in the middle of a lookup's reports
// receives the reports made before and none after, and the lookup returns
// null without reading the pool again (ASan would say), whichever entry
// point it is and whether the build failed or only warned. Each lookup is
// made first in a pool that stays, which finds what it looks for (unless
// the build fails) and reports three times.
TEST(DescriptorPoolLockCheckTest, ACollectorMayDestroyItsPoolDuringItsOwnLookup) {
  SimpleDescriptorDatabase database;
  AddWarnedAndBadFiles(&database);
  const std::vector<std::string> first_two_errors = {"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"};
  struct Case {
    const char* what;
    Lookup lookup;
    bool fails_to_build;
  };
  const Case cases[] = {
      {"FindFileByName, errors",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFileByName("bad.tvx") == nullptr;
       },
       true},
      {"FindMessageTypeByName, errors",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindMessageTypeByName("In_bad") == nullptr;
       },
       true},
      {"FindFileByName, warnings",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFileByName("warned.tvx") == nullptr;
       },
       false},
      {"FindMessageTypeByName, warnings",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindMessageTypeByName("p.W") == nullptr;
       },
       false},
      {"FindFieldByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFieldByName("p.W.f") == nullptr;
       },
       false},
      {"FindFileContainingSymbol",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFileContainingSymbol("p.W") == nullptr;
       },
       false},
      {"FindExtensionByNumber",
       [](const DescriptorPool& pool, const Descriptor* base) {
         return pool.FindExtensionByNumber(base, 100) == nullptr;
       },
       false},
      {"FindAllExtensions",
       [](const DescriptorPool& pool, const Descriptor* base) {
         std::vector<const FieldDescriptor*> found = {nullptr};
         pool.FindAllExtensions(base, &found);
         return found == std::vector<const FieldDescriptor*>{nullptr};
       },
       false},
      {"FindExtensionByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindExtensionByName("p.e") == nullptr;
       },
       false},
      // The extendee went with the pool: nothing of it is read once the
      // lookup of the name has found the pool gone.
      {"FindExtensionByTextName, warnings",
       [](const DescriptorPool& pool, const Descriptor* base) {
         return pool.FindExtensionByTextName(base, "p.e") == nullptr;
       },
       false},
      {"FindExtensionByTextName, errors",
       [](const DescriptorPool& pool, const Descriptor* base) {
         return pool.FindExtensionByTextName(base, "In_bad") == nullptr;
       },
       true},
      {"LookupLazyName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.LookupLazyName(".p.W").IsNull();
       },
       false},
      // The other kinds of symbol, each asked for a name in bad.tvx.
      {"FindOneofByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindOneofByName("In_bad.f0") == nullptr;
       },
       true},
      {"FindEnumTypeByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindEnumTypeByName("In_bad.f0") == nullptr;
       },
       true},
      {"FindEnumValueByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindEnumValueByName("In_bad.f0") == nullptr;
       },
       true},
      {"FindServiceByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindServiceByName("In_bad.f0") == nullptr;
       },
       true},
      {"FindMethodByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindMethodByName("In_bad.f0") == nullptr;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyingCollector staying;
    staying.destroy_at = -1;
    const std::unique_ptr<DescriptorPool> staying_pool = NewPool(&database, &staying);
    const Descriptor* staying_base = staying_pool->FindMessageTypeByName("p.Base");
    ASSERT_NE(staying_base, nullptr);
    EXPECT_EQ(c.lookup(*staying_pool, staying_base), c.fails_to_build);
    EXPECT_EQ(staying.reports.size(), 3u);

    DestroyingCollector collector;
    collector.pool = NewPool(&database, &collector);
    const Descriptor* base = collector.pool->FindMessageTypeByName("p.Base");
    ASSERT_NE(base, nullptr);
    const DescriptorPool& pool = *collector.pool;
    EXPECT_TRUE(c.lookup(pool, base));
    EXPECT_EQ(collector.pool, nullptr);
    if (c.fails_to_build) {
      EXPECT_EQ(collector.reports, first_two_errors);
    } else {
      ASSERT_EQ(collector.reports.size(), 2u);
      for (const std::string& report : collector.reports) {
        EXPECT_EQ(report.substr(0, 17), "warned.tvx: used_") << report;
      }
    }
  }
}

// The same where the reports wait for another pool's lock. Pool Q's
// database asks pool P for bad.tvx at each request, so P's reports wait
// until Q's lookup releases Q's lock; then P's collector destroys P, and
// Q's collector Q, each in the middle of its pool's reports. Each receives
// its own pool's reports up to then, and Q's lookup returns null.
TEST(DescriptorPoolLockCheckTest, ACollectorMayDestroyItsPoolWhileItsReportsWaitForAnother) {
  SimpleDescriptorDatabase p_files;
  ASSERT_TRUE(p_files.Add(FileWithErrors("bad.tvx", "In_bad", 3)));
  AskingDatabase q_files;
  AddWarnedAndBadFiles(&q_files);
  const std::pair<const char*, Lookup> lookups[] = {
      {"FindFileByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFileByName("warned.tvx") == nullptr;
       }},
      {"FindFieldByName",
       [](const DescriptorPool& pool, const Descriptor*) {
         return pool.FindFieldByName("p.W.f") == nullptr;
       }},
  };
  for (const auto& [what, lookup] : lookups) {
    SCOPED_TRACE(what);
    {
      // In pools that stay, the lookup finds the file, and each pool
      // reports more than twice.
      DestroyingCollector p_staying, q_staying;
      p_staying.destroy_at = q_staying.destroy_at = -1;
      const std::unique_ptr<DescriptorPool> p = NewPool(&p_files, &p_staying);
      const std::unique_ptr<DescriptorPool> q = NewPool(&q_files, &q_staying);
      q_files.pool = p.get();
      EXPECT_FALSE(lookup(*q, nullptr));
      EXPECT_GT(p_staying.reports.size(), 2u);
      EXPECT_EQ(q_staying.reports.size(), 3u);
    }
    DestroyingCollector p_collector;
    p_collector.pool = NewPool(&p_files, &p_collector);
    DestroyingCollector q_collector;
    q_collector.pool = NewPool(&q_files, &q_collector);
    q_files.pool = p_collector.pool.get();
    EXPECT_TRUE(lookup(*q_collector.pool, nullptr));
    q_files.pool = nullptr;
    EXPECT_EQ(p_collector.pool, nullptr);
    EXPECT_EQ(q_collector.pool, nullptr);
    EXPECT_EQ(p_collector.reports,
              (std::vector<std::string>{"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}));
    ASSERT_EQ(q_collector.reports.size(), 2u);
    for (const std::string& report : q_collector.reports) {
      EXPECT_EQ(report.substr(0, 17), "warned.tvx: used_") << report;
    }
  }
}


// The log handler below: destroys `pool` at the record numbered
// `destroy_at`, counting from 0, and keeps every record's text.
struct DestroyingLog {
  std::unique_ptr<DescriptorPool> pool;
  int destroy_at = 1;
  std::vector<std::string> records;
};
DestroyingLog* destroying_log = nullptr;

void DestroyingLogHandler(LogLevel, const char*, int32_t, const std::string& text) {
  destroying_log->records.push_back(text);
  if (static_cast<int>(destroying_log->records.size()) - 1 == destroying_log->destroy_at) {
    destroying_log->pool.reset();
  }
}

// A pool without a lock delivers a build's reports once BuildFile's build
// has ended, so the log handler (for BuildFile) or the collector (for
// BuildFileWithCollector) may destroy the pool in the middle of them: it
// receives the reports made before and none after, and BuildFile returns
// null without reading the pool again (ASan would say), whether the build
// failed or built with warnings. The same build in a pool that stays
// reports three times.
TEST(DescriptorPoolLockCheckTest, TheLogHandlerOrCollectorOfBuildFileMayDestroyThePool) {
  SimpleDescriptorDatabase database;
  AddWarnedAndBadFiles(&database);
  // A pool without a lock holding what warned.tvx imports.
  const auto new_pool = [&database] {
    auto pool = std::make_unique<DescriptorPool>();
    pool->AddUnusedImportTrackFile("warned.tvx", /*is_error=*/false);
    for (const char* name : {"base.tvx", "used_0.tvx", "used_1.tvx", "used_2.tvx"}) {
      FileDescriptorTvx file;
      EXPECT_TRUE(database.FindFileByName(name, &file));
      EXPECT_NE(pool->BuildFile(file), nullptr) << name;
    }
    return pool;
  };
  struct Case {
    const char* what;
    bool to_the_log;
    const char* file;
    // What the first two reports begin with.
    std::vector<std::string> received;
  };
  const Case cases[] = {
      {"BuildFile, errors", true, "bad.tvx",
       {"Invalid tvx descriptor for file \"bad.tvx\":",
        "  In_bad.f0: \"Undefined\" is not defined."}},
      {"BuildFile, warnings", true, "warned.tvx", {"warned.tvx used_", "warned.tvx used_"}},
      {"BuildFileWithCollector, errors", false, "bad.tvx",
       {"bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}},
      {"BuildFileWithCollector, warnings", false, "warned.tvx",
       {"warned.tvx: used_", "warned.tvx: used_"}},
  };
  const LogHandler previous = SetLogHandler(&DestroyingLogHandler);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDescriptorTvx file;
    ASSERT_TRUE(database.FindFileByName(c.file, &file));
    const bool fails = std::string(c.file) == "bad.tvx";
    DestroyingLog log;
    destroying_log = &log;
    DestroyingCollector collector;
    const auto build = [&](std::unique_ptr<DescriptorPool>& pool) {
      return c.to_the_log ? pool->BuildFile(file) : pool->BuildFileWithCollector(file, &collector);
    };
    const auto received = [&] { return c.to_the_log ? log.records : collector.reports; };

    log.destroy_at = collector.destroy_at = -1;
    std::unique_ptr<DescriptorPool> staying = new_pool();
    EXPECT_EQ(build(staying) == nullptr, fails);
    EXPECT_EQ(received().size(), fails && c.to_the_log ? 4u : 3u);

    log.records.clear();
    collector.reports.clear();
    log.destroy_at = collector.destroy_at = 1;
    std::unique_ptr<DescriptorPool>& pool = c.to_the_log ? log.pool : collector.pool;
    pool = new_pool();
    EXPECT_EQ(build(pool), nullptr);
    EXPECT_EQ(pool, nullptr);
    const std::vector<std::string> reports = received();
    ASSERT_EQ(reports.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(reports[i].substr(0, c.received[i].size()), c.received[i]) << reports[i];
    }
  }
  SetLogHandler(previous);
  destroying_log = nullptr;
}

// Records the text parser's errors.
class TextErrors : public io::ErrorCollector {
 public:
  void AddError(int32_t, int32_t, const std::string& message) override {
    errors.push_back(message);
  }
  std::vector<std::string> errors;
};

// A pool O over an underlay U, whose collector destroys U while O's lookup
// asks it: U's lookup returns null, and O's reads nothing of U afterwards.
// Here the lookup of an extension by its text name, which on a message set
// also reads the name as a message type's, made on O's message set directly,
// through reflection and through the text parser; O's own type stays, so
// each may go on to say what it did not find.
//   O: base.tvx: package p; message Base { option message_set_wire_format =
//      true; extensions 4 to max; }
//   U's database: ext.tvx: package p; extend p.Base { optional p.Undefined
//      e = 100; }, which fails to build.
TEST(DescriptorPoolLockCheckTest, AnExtensionsTextNameLookupReadsNothingOfAnUnderlayDestroyedInIt) {
  SimpleDescriptorDatabase u_files;
  FileDescriptorTvx ext = testing::MakeFile("ext.tvx", "p");
  FieldDescriptorTvx* e = testing::AddExtension(&ext, "e", ".p.Base", 100);
  e->clear_type();
  e->set_type_name(".p.Undefined");
  ASSERT_TRUE(u_files.Add(ext));
  FileDescriptorTvx base = testing::MakeFile("base.tvx", "p", {"Base"});
  DescriptorTvx* message_set = base.mutable_message_type(0);
  message_set->mutable_options()->set_message_set_wire_format(true);
  DescriptorTvx_ExtensionRange* range = message_set->add_extension_range();
  range->set_start(4);
  range->set_end(2147483647);

  // What each entry point made of "p.e" on O's Base.
  struct Case {
    const char* what;
    std::string (*lookup)(const Descriptor* base);
    const char* made;
  };
  const Case cases[] = {
      {"DescriptorPool::FindExtensionByTextName",
       [](const Descriptor* base) -> std::string {
         const FieldDescriptor* found = base->file()->pool()->FindExtensionByTextName(base, "p.e");
         return found == nullptr ? "null" : found->full_name();
       },
       "null"},
      {"Reflection::FindExtensionByTextName",
       [](const Descriptor* base) -> std::string {
         DynamicMessageFactory factory;
         const std::unique_ptr<Message> message(factory.GetPrototype(base)->NewInstance());
         const FieldDescriptor* found = message->GetReflection()->FindExtensionByTextName("p.e");
         return found == nullptr ? "null" : found->full_name();
       },
       "null"},
      {"TextFormat::Parser",
       [](const Descriptor* base) -> std::string {
         DynamicMessageFactory factory;
         const std::unique_ptr<Message> message(factory.GetPrototype(base)->NewInstance());
         TextFormat::Parser parser;
         TextErrors errors;
         parser.RecordErrorsTo(&errors);
         if (parser.ParseText("[p.e] { }", message.get())) return "parsed";
         return errors.errors.empty() ? "no error" : errors.errors[0];
       },
       "Extension \"p.e\" is not defined or is not an extension of \"p.Base\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyingCollector collector;
    collector.destroy_at = 0;
    collector.pool = std::make_unique<DescriptorPool>(&u_files, &collector);
    DescriptorPool o(collector.pool.get());
    const FileDescriptor* built = o.BuildFile(base);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(c.lookup(built->message_type(0)), c.made);
    EXPECT_EQ(collector.pool, nullptr);
    EXPECT_EQ(collector.reports.size(), 1u);
  }
}

}  // namespace
}  // namespace veltra::tarvex
