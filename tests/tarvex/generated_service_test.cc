// Services of generated files: the generated pool knows them, with their
// methods, streaming flags and options, and a file that asks for generic
// services gets its service slots filled.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/services_tvx2_messages.tvx.h"
#include "tests/tarvex/services_tvx3_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxtest::services {
namespace {

namespace tx = veltra::tarvex;

// Walks the methods by index, so the rows of the table must stand in the order in which the pool
// reports the methods. Descriptors are compared by address throughout: a lookup has to return the
// very object that the service lists, not merely an equal one.
TEST(GeneratedServiceTest, PoolKnowsEveryMethodWithItsTypesAndFlags) {
  const tx::ServiceDescriptor* catalog =
      tx::DescriptorPool::GeneratedPool()->FindServiceByName("tvxtest.services.Catalog");
  ASSERT_NE(catalog, nullptr);
  // Ties the service to the generated classes: the file it belongs to must be the same
  // FileDescriptor object that Request reports, so a second copy of the file would fail here.
  EXPECT_EQ(catalog->file(), Request::default_instance().GetDescriptor()->file());
  struct Case {
    const char* name;
    const char* input;
    const char* output;
    bool client_streaming;
    bool server_streaming;
  };
  // The four rows cover all four combinations of the two flags. Upload and Watch are the ones that
  // tell them apart, since swapped flags would go unnoticed on Lookup and Chat.
  const Case cases[] = {
      {"Lookup", "tvxtest.services.Request", "tvxtest.services.Response", false, false},
      {"Upload", "tvxtest.services.Request", "tvxtest.services.Response", true, false},
      {"Watch", "tvxtest.services.Request", "tvxtest.services.Response", false, true},
      {"Chat", "tvxtest.services.Request", "tvxtest.services.Response", true, true},
  };
  // An ASSERT, because the loop below indexes both the table and the service's methods from 0 to
  // 3.
  ASSERT_EQ(catalog->method_count(), 4);
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    const tx::MethodDescriptor* method = catalog->method(i);
    EXPECT_EQ(method->name(), c.name);
    EXPECT_EQ(method->service(), catalog);
    EXPECT_EQ(method->input_type()->full_name(), c.input) << c.name;
    EXPECT_EQ(method->output_type()->full_name(), c.output) << c.name;
    EXPECT_EQ(method->client_streaming(), c.client_streaming) << c.name;
    EXPECT_EQ(method->server_streaming(), c.server_streaming) << c.name;
    // A method is found under its service's full name, a dot and its own name, for example
    // tvxtest.services.Catalog.Lookup.
    EXPECT_EQ(tx::DescriptorPool::GeneratedPool()->FindMethodByName(
                  std::string("tvxtest.services.Catalog.") + c.name),
              method);
  }
  // The generated class of a method's type is the pool's.
  EXPECT_EQ(catalog->method(0)->input_type(), Request::default_instance().GetDescriptor());
}

TEST(GeneratedServiceTest, ServiceAndMethodOptionsAreInterpreted) {
  const tx::ServiceDescriptor* catalog =
      tx::DescriptorPool::GeneratedPool()->FindServiceByName("tvxtest.services.Catalog");
  ASSERT_NE(catalog, nullptr);
  EXPECT_TRUE(catalog->options().deprecated());
  // Custom options are read through their extension identifiers, owner here and quota below, and
  // must come back as typed values: a string and a number.
  EXPECT_EQ(catalog->options().GetExtension(owner), "storage");
  // Asks for presence, not for the value: an unset field still reads as its default, so the value
  // alone could not show that Lookup leaves the option out.
  EXPECT_FALSE(catalog->FindMethodByName("Lookup")->options().has_idempotency_level());
  EXPECT_EQ(catalog->FindMethodByName("Upload")->options().GetExtension(quota), 12);
  EXPECT_EQ(catalog->FindMethodByName("Watch")->options().idempotency_level(),
            tx::MethodOptions::NO_SIDE_EFFECTS);
  const tx::ServiceDescriptor* probe =
      tx::DescriptorPool::GeneratedPool()->FindServiceByName("tvxtest.services3.Probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->FindMethodByName("Echo")->options().deprecated());
  // Probe is in another package, yet its method takes Request from this one. The reference across
  // files must resolve to the descriptor that the generated class uses.
  EXPECT_EQ(probe->FindMethodByName("Ask")->input_type(),
            Request::default_instance().GetDescriptor());
}

TEST(GeneratedServiceTest, FileListsItsServicesAndGenericServicesFillSlots) {
  const tx::FileDescriptor* file = Request::default_instance().GetDescriptor()->file();
  // Must hold before service(0) and service(1) are read.
  ASSERT_EQ(file->service_count(), 2);
  EXPECT_EQ(file->service(0)->name(), "Catalog");
  EXPECT_EQ(file->service(1)->name(), "Empty");
  // A service with no methods is still listed, and it takes a slot of its own, checked below.
  EXPECT_EQ(file->service(1)->method_count(), 0);
  // The metadata build (run by GetDescriptor above) filled the slots.
  const tx::internal::GeneratedFileTable* table = ServicesTvx2MessagesDescriptorTable();
  ASSERT_NE(table->service_descriptors, nullptr);
  // Slot i holds service i of the file, so the slots follow the file's own order.
  EXPECT_EQ(table->service_descriptors[0], file->service(0));
  EXPECT_EQ(table->service_descriptors[1], file->service(1));
  // A file that does not ask for generic services has no slots.
  const tx::FileDescriptor* file3 =
      services3::Ping::default_instance().GetDescriptor()->file();
  // There is one service in this file, so the null pointer checked next does not come from having
  // nothing to list.
  EXPECT_EQ(file3->service_count(), 1);
  EXPECT_EQ(services3::ServicesTvx3MessagesDescriptorTable()->service_descriptors, nullptr);
}

}  // namespace
}  // namespace tvxtest::services
