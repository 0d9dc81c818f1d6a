// map_verdict_bench: IsInitialized and MissingFieldsText of a dynamic
// message whose map<string, V> field (V has a required field) holds N
// entries of distinct keys, all values complete or one of them lacking the
// required field. A failing verdict should cost about what a passing one
// does: it reads the same values, and learns which entries count without
// filing every key.
//
//   is_initialized/<side>/<case>/<N>
//   missing_fields_text/<side>/<case>/<N>
//
// <side> is where the map field stands when it is judged:
//   entries_current  as parsed: only the entries view is current
//   both_current     the map built from the entries (both current)
//   map_newer        a value written through the map (only the map current)
// <case> is what the entries hold:
//   complete         every value complete (the verdict is true)
//   lacking_first    the first entry's value lacks the field
//   lacking_last     the last entry's value lacks it
//   replaced_first   the first entry's value lacks it, and an entry after
//                    the others replaces it with a complete value (true)
// <N> is 10,000 or 100,000. Takes the harness's flags only.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "benchmark/harness.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DescriptorTvx;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FieldDescriptorTvx;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::MapEntryCursor;
using veltra::tarvex::Message;

FieldDescriptorTvx* AddField(DescriptorTvx* type, const char* name, int number,
                             FieldDescriptorTvx::Label label, FieldDescriptorTvx::Type field_type,
                             const char* type_name = nullptr) {
  FieldDescriptorTvx* field = type->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_label(label);
  field->set_type(field_type);
  if (type_name != nullptr) field->set_type_name(type_name);
  return field;
}

// package mapbench;
// message V { required int32 x = 1; }
// message M { map<string, V> m = 1; }
FileDescriptorTvx MapFile() {
  FileDescriptorTvx file;
  file.set_name("mapbench/map.tvx");
  file.set_package("mapbench");
  DescriptorTvx* v = file.add_message_type();
  v->set_name("V");
  AddField(v, "x", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  DescriptorTvx* entry = m->add_nested_type();
  entry->set_name("MEntry");
  entry->mutable_options()->set_map_entry(true);
  AddField(entry, "key", 1, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_STRING);
  AddField(entry, "value", 2, FieldDescriptorTvx::LABEL_OPTIONAL,
           FieldDescriptorTvx::TYPE_MESSAGE, ".mapbench.V");
  AddField(m, "m", 1, FieldDescriptorTvx::LABEL_REPEATED, FieldDescriptorTvx::TYPE_MESSAGE,
           ".mapbench.M.MEntry");
  return file;
}

enum class Side { kEntriesCurrent, kBothCurrent, kMapNewer };
enum class Contents { kComplete, kLackingFirst, kLackingLast, kReplacedFirst };
enum class Operation { kIsInitialized, kMissingFieldsText };

constexpr struct {
  Side side;
  const char* name;
} kSides[] = {{Side::kEntriesCurrent, "entries_current"},
              {Side::kBothCurrent, "both_current"},
              {Side::kMapNewer, "map_newer"}};
constexpr struct {
  Contents contents;
  const char* name;
} kContents[] = {{Contents::kComplete, "complete"},
                 {Contents::kLackingFirst, "lacking_first"},
                 {Contents::kLackingLast, "lacking_last"},
                 {Contents::kReplacedFirst, "replaced_first"}};

void AppendVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

void AppendDelimited(int tag_byte, const std::string& body, std::string* out) {
  out->push_back(static_cast<char>(tag_byte));
  AppendVarint(body.size(), out);
  *out += body;
}

// One entry of field 1: key "key<index>", value {x: 1} or {} when lacking.
void AppendEntry(int index, bool lacking, std::string* out) {
  std::string entry;
  AppendDelimited(0x0a, "key" + std::to_string(index), &entry);
  AppendDelimited(0x12, lacking ? std::string() : std::string("\x08\x01", 2), &entry);
  AppendDelimited(0x0a, entry, out);
}

std::string MapBytes(Contents contents, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const bool lacking = (i == 0 && (contents == Contents::kLackingFirst ||
                                     contents == Contents::kReplacedFirst)) ||
                         (i == count - 1 && contents == Contents::kLackingLast);
    AppendEntry(i, lacking, &bytes);
  }
  if (contents == Contents::kReplacedFirst) AppendEntry(0, false, &bytes);
  return bytes;
}

// The message of one side, contents and size; the last one made is kept,
// as each benchmark's body runs several times over the same message.
class MessageCache {
 public:
  explicit MessageCache(const Message* prototype) : prototype_(prototype) {}

  const Message& MessageFor(Side side, Contents contents, int count) {
    if (message_ != nullptr && made_for_ == std::make_tuple(side, contents, count)) {
      return *message_;
    }
    message_.reset();
    message_.reset(prototype_->NewInstance());
    if (!message_->ParsePartialFromString(MapBytes(contents, count))) {
      std::cerr << "map_verdict_bench: the map does not parse" << std::endl;
      std::exit(1);
    }
    const FieldDescriptor* field = message_->GetDescriptor()->FindFieldByName("m");
    const veltra::tarvex::Reflection* reflection = message_->GetReflection();
    if (side == Side::kBothCurrent) {
      if (reflection->MapSize(*message_, field) != count) std::exit(1);
    } else if (side == Side::kMapNewer) {
      MapEntryCursor cursor = reflection->MapBegin(message_.get(), field);
      cursor.MutableValueRef();
    }
    made_for_ = std::make_tuple(side, contents, count);
    return *message_;
  }

  void Clear() { message_.reset(); }

 private:
  const Message* prototype_;
  std::tuple<Side, Contents, int> made_for_;
  std::unique_ptr<Message> message_;
};

class MapVerdictFixture : public benchmark::Fixture {
 public:
  MapVerdictFixture(MessageCache* messages, Operation operation, Side side,
                    const char* side_name, Contents contents, const char* contents_name)
      : messages_(messages), operation_(operation), side_(side), contents_(contents) {
    const std::string family =
        std::string(operation == Operation::kIsInitialized ? "is_initialized/"
                                                           : "missing_fields_text/") +
        side_name + "/" + contents_name;
    SetFamilyName(family.c_str());
  }

  void BenchmarkBody(benchmark::State& state) override {
    const int count = state.arguments()[0];
    const Message& message = messages_->MessageFor(side_, contents_, count);
    const bool complete =
        contents_ == Contents::kComplete || contents_ == Contents::kReplacedFirst;
    if (operation_ == Operation::kIsInitialized) {
      if (message.IsInitialized() != complete) state.FailWithError("wrong verdict");
      while (state.KeepRunning()) {
        const bool initialized = message.IsInitialized();
        benchmark::internal::KeepPointerAlive(&initialized);
      }
    } else {
      if (message.MissingFieldsText().empty() != complete) state.FailWithError("wrong text");
      while (state.KeepRunning()) {
        const std::string text = message.MissingFieldsText();
        benchmark::internal::KeepPointerAlive(text.data());
      }
    }
    state.SetItemsCount(static_cast<int64_t>(state.iteration_count()) * count);
  }

 private:
  MessageCache* messages_;
  Operation operation_;
  Side side_;
  Contents contents_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc != 1) {
    std::cerr << "Usage: ./map_verdict_bench [harness flags]" << std::endl;
    return 1;
  }
  DescriptorPool pool;
  if (pool.BuildFile(MapFile()) == nullptr) {
    std::cerr << "map_verdict_bench: the schema does not build" << std::endl;
    return 1;
  }
  DynamicMessageFactory factory(&pool);
  MessageCache messages(factory.GetPrototype(pool.FindMessageTypeByName("mapbench.M")));
  for (const Operation operation : {Operation::kIsInitialized, Operation::kMissingFieldsText}) {
    for (const auto& side : kSides) {
      for (const auto& contents : kContents) {
        benchmark::RegisterBenchmarkObject(
            new MapVerdictFixture(&messages, operation, side.side, side.name, contents.contents,
                                  contents.name))
            ->AddArgument(10000)
            ->AddArgument(100000);
      }
    }
  }
  benchmark::RunAllBenchmarks();
  // The kept message goes before the factory that laid it out.
  benchmark::BenchmarkRegistry::Global().Clear();
  messages.Clear();
  return 0;
}
