// dynamic_clear_bench: the reflective Clear of an empty dynamic message,
// beside the listing of its set fields that every reflective walk starts
// with. Clear lists the set fields, clears each, then stores the default in
// the floating fields that have no presence; on an empty message its cost
// should stay close to the listing's.
//
// Four types of 2,000 singular fields are built at run time: tvx2 and tvx3,
// all double or all int32. Families: clear_empty/<type> and
// list_set_fields/<type>, where <type> is tvx2_double, tvx2_int32,
// tvx3_double or tvx3_int32. Takes the harness's flags only.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/harness.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DescriptorTvx;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FieldDescriptorTvx;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::Message;

constexpr int kFieldCount = 2000;

struct TypeSpec {
  const char* name;  // also the message type's name
  const char* syntax;
  FieldDescriptorTvx::Type field_type;
};

constexpr TypeSpec kTypes[] = {
    {"tvx2_double", "tvx2", FieldDescriptorTvx::TYPE_DOUBLE},
    {"tvx2_int32", "tvx2", FieldDescriptorTvx::TYPE_INT32},
    {"tvx3_double", "tvx3", FieldDescriptorTvx::TYPE_DOUBLE},
    {"tvx3_int32", "tvx3", FieldDescriptorTvx::TYPE_INT32},
};

// One file per type: `message <name> { <type> f1 = 1; ... }`.
FileDescriptorTvx WideTypeFile(const TypeSpec& spec) {
  FileDescriptorTvx file;
  file.set_name(std::string("clearbench/") + spec.name + ".tvx");
  file.set_package("clearbench");
  file.set_syntax(spec.syntax);
  DescriptorTvx* type = file.add_message_type();
  type->set_name(spec.name);
  for (int i = 1; i <= kFieldCount; ++i) {
    FieldDescriptorTvx* field = type->add_field();
    field->set_name("f" + std::to_string(i));
    field->set_number(i);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type(spec.field_type);
  }
  return file;
}

// One empty message of one type and the measured operation on it.
class EmptyMessageFixture : public benchmark::Fixture {
 public:
  enum class Operation { kClear, kListSetFields };

  EmptyMessageFixture(const Message* prototype, const std::string& type_name,
                      Operation operation)
      : message_(prototype->NewInstance()), operation_(operation) {
    const std::string family =
        (operation == Operation::kClear ? "clear_empty/" : "list_set_fields/") + type_name;
    SetFamilyName(family.c_str());
  }

  void BenchmarkBody(benchmark::State& state) override {
    if (operation_ == Operation::kClear) {
      while (state.KeepRunning()) message_->Clear();
    } else {
      const veltra::tarvex::Reflection* reflection = message_->GetReflection();
      std::vector<const FieldDescriptor*> fields;
      while (state.KeepRunning()) {
        reflection->ListSetFields(*message_, &fields);
        benchmark::internal::KeepPointerAlive(fields.data());
      }
    }
    state.SetItemsCount(static_cast<int64_t>(state.iteration_count()));
  }

 private:
  std::unique_ptr<Message> message_;
  Operation operation_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc != 1) {
    std::cerr << "Usage: ./dynamic_clear_bench [harness flags]" << std::endl;
    return 1;
  }
  DescriptorPool pool;
  DynamicMessageFactory factory(&pool);
  for (const TypeSpec& spec : kTypes) {
    if (pool.BuildFile(WideTypeFile(spec)) == nullptr) {
      std::cerr << "dynamic_clear_bench: type " << spec.name << " does not build" << std::endl;
      return 1;
    }
    const Descriptor* type = pool.FindMessageTypeByName(std::string("clearbench.") + spec.name);
    const Message* prototype = factory.GetPrototype(type);
    for (const auto operation : {EmptyMessageFixture::Operation::kClear,
                                 EmptyMessageFixture::Operation::kListSetFields}) {
      benchmark::RegisterBenchmarkObject(new EmptyMessageFixture(prototype, spec.name, operation));
    }
  }
  benchmark::RunAllBenchmarks();
  // The fixtures' messages go before the factory that laid them out.
  benchmark::BenchmarkRegistry::Global().Clear();
  return 0;
}
