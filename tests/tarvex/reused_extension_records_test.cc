// A reused message keeps a record for every extension number it has seen;
// Clear sets aside those it empties. A dynamic message's Clear reaches its
// extension set's own Clear, so it does too. Reused messages, dynamic and
// generated, flat and in map mode, on the heap and on an arena, read and
// write as new ones; a container handed out before a Clear and filled after
// it is still written. A set changed every way acts as a model of it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/extension_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {
namespace {

using internal::ExtensionSet;
using FieldTvx = FieldDescriptorTvx;

// More numbers than the flat form of a set holds (256 records).
constexpr int kNumbers = 300;
constexpr int kFirst = 10000;

// rx.MS (a message set: m<i> of rx.P at kFirst + i), rx.ES (s<i>: optional
// int32) and rx.ER (r<i>: repeated int32), all at the same numbers.
class Schema {
 public:
  Schema() {
    FileDescriptorTvx file;
    file.set_name("reused_records.tvx");
    file.set_package("rx");
    DescriptorTvx* p = file.add_message_type();
    p->set_name("P");
    Add(p->add_field(), "value", 1, FieldTvx::TYPE_INT32, FieldTvx::LABEL_OPTIONAL);
    DescriptorTvx* ms = file.add_message_type();
    ms->set_name("MS");
    ms->mutable_options()->set_message_set_wire_format(true);
    ms->add_extension_range()->set_start(4);
    ms->mutable_extension_range(0)->set_end(0x7fffffff);
    for (const char* name : {"ES", "ER"}) {
      DescriptorTvx* type = file.add_message_type();
      type->set_name(name);
      type->add_extension_range()->set_start(1000);
      type->mutable_extension_range(0)->set_end(100000);
    }
    for (int i = 0; i < kNumbers; ++i) {
      const std::string index = std::to_string(i);
      FieldTvx* m = Add(file.add_extension(), "m" + index, kFirst + i, FieldTvx::TYPE_MESSAGE,
                        FieldTvx::LABEL_OPTIONAL);
      m->set_type_name(".rx.P");
      m->set_extendee(".rx.MS");
      Add(file.add_extension(), "s" + index, kFirst + i, FieldTvx::TYPE_INT32,
          FieldTvx::LABEL_OPTIONAL)
          ->set_extendee(".rx.ES");
      Add(file.add_extension(), "r" + index, kFirst + i, FieldTvx::TYPE_INT32,
          FieldTvx::LABEL_REPEATED)
          ->set_extendee(".rx.ER");
    }
    file_ = pool_.BuildFile(file);
  }
  bool built() const { return file_ != nullptr; }
  const Message* Prototype(const std::string& name) {
    return factory_.GetPrototype(pool_.FindMessageTypeByName("rx." + name));
  }

 private:
  static FieldTvx* Add(FieldTvx* field, const std::string& name, int number, FieldTvx::Type type,
                       FieldTvx::Label label) {
    field->set_name(name);
    field->set_number(number);
    field->set_type(type);
    field->set_label(label);
    return field;
  }

  DescriptorPool pool_;
  const FileDescriptor* file_ = nullptr;
  DynamicMessageFactory factory_{&pool_};
};

Schema& TheSchema() {
  static Schema* schema = new Schema();
  return *schema;
}

void Varint(std::string* out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) out->push_back(static_cast<char>(value | 0x80));
  out->push_back(static_cast<char>(value));
}

// One entry of `type` at kFirst + index: a message-set item of P{value},
// an int32 field, or two elements of a repeated one.
std::string Entry(const std::string& type, int index, int value) {
  std::string out;
  const int number = kFirst + index;
  if (type == "MS") {
    std::string payload = "\x08";
    Varint(&payload, static_cast<uint64_t>(value));
    out += "\x0B\x10";
    Varint(&out, static_cast<uint64_t>(number));
    out += "\x1A";
    Varint(&out, payload.size());
    out += payload;
    out += "\x0C";
    return out;
  }
  for (int element = 0; element < (type == "ER" ? 2 : 1); ++element) {
    Varint(&out, static_cast<uint64_t>(number) << 3);
    Varint(&out, static_cast<uint64_t>(value + element));
  }
  return out;
}

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

const ExtensionSet& SetOf(const Message& message) {
  return message.GetReflection()->ExtensionSetOf(message);
}

int LiveRecords(const Message& message) {
  int live = 0;
  SetOf(message).ForEachLive([&live](int, const ExtensionSet::Extension&) { ++live; });
  return live;
}

struct Shape {
  const char* type;
  int numbers_seen;
  bool on_arena;
};
constexpr Shape kShapes[] = {
    {"MS", 30, false}, {"MS", kNumbers, false}, {"MS", kNumbers, true},
    {"ES", 30, false}, {"ES", kNumbers, false}, {"ES", kNumbers, true},
    {"ER", 30, true},  {"ER", kNumbers, false}, {"ER", kNumbers, true},
};

// A message that has read an entry of each of the first `numbers_seen`
// numbers, then payload after payload of a few entries, reads, sizes, judges
// and writes each as a new message does; a Clear in map mode leaves no live
// record, and the count of extensions still has every repeated record.
TEST(ReusedExtensionRecordsTest, ReusedDynamicMessageActsAsANewOne) {
  ASSERT_TRUE(TheSchema().built());
  uint32_t seed = 5;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(std::string(shape.type) + " " + std::to_string(shape.numbers_seen) +
                 (shape.on_arena ? " arena" : " heap"));
    const Message* prototype = TheSchema().Prototype(shape.type);
    Arena arena;
    std::unique_ptr<Message> owned;
    Message* reused = prototype->NewInstanceOnArena(shape.on_arena ? &arena : nullptr);
    if (!shape.on_arena) owned.reset(reused);
    std::string all;
    for (int i = 0; i < shape.numbers_seen; ++i) all += Entry(shape.type, i, i + 1);
    ASSERT_TRUE(reused->ParseFromString(all));
    const int repeated_records = SetOf(*reused).NumExtensions();
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(round);
      std::vector<int> indices;
      for (int n = static_cast<int>(next() % 5); n > 0; --n) {
        indices.push_back(static_cast<int>(next() % shape.numbers_seen));
      }
      std::string bytes;
      for (const int index : indices) bytes += Entry(shape.type, index, static_cast<int>(next() % 90));
      std::unique_ptr<Message> fresh(prototype->NewInstance());
      ASSERT_TRUE(fresh->ParseFromString(bytes));
      ASSERT_TRUE(reused->ParseFromString(bytes));
      EXPECT_EQ(Serialize(*reused), Serialize(*fresh));
      EXPECT_EQ(reused->ByteSize(), fresh->ByteSize());
      EXPECT_TRUE(reused->IsInitialized());
      std::vector<const FieldDescriptor*> reused_fields;
      std::vector<const FieldDescriptor*> fresh_fields;
      reused->GetReflection()->ListSetFields(*reused, &reused_fields);
      fresh->GetReflection()->ListSetFields(*fresh, &fresh_fields);
      EXPECT_EQ(reused_fields, fresh_fields);
      std::unique_ptr<Message> copy(prototype->NewInstance());
      copy->CopyFrom(*reused);
      EXPECT_EQ(Serialize(*copy), Serialize(*fresh));
    }
    reused->Clear();
    EXPECT_EQ(Serialize(*reused), "");
    if (SetOf(*reused).is_large()) EXPECT_EQ(LiveRecords(*reused), 0);
    if (std::string(shape.type) == "ER") {
      EXPECT_EQ(SetOf(*reused).NumExtensions(), repeated_records);
    } else {
      EXPECT_EQ(SetOf(*reused).NumExtensions(), 0);
    }
  }
}

// Clear empties every record, those of numbers no pool can name included.
TEST(ReusedExtensionRecordsTest, DynamicClearEmptiesRecordsNoPoolNames) {
  ASSERT_TRUE(TheSchema().built());
  std::unique_ptr<Message> message(TheSchema().Prototype("ES")->NewInstance());
  ExtensionSet* set = static_cast<DynamicMessage*>(message.get())->MutableExtensionSet();
  set->SetInt32(5000, internal::WireFormatLite::TYPE_INT32, 7, nullptr);
  ASSERT_TRUE(message->ParseFromString(Entry("ES", 3, 9)));
  EXPECT_FALSE(set->Has(5000));
  set->SetInt32(5000, internal::WireFormatLite::TYPE_INT32, 7, nullptr);
  message->Clear();
  EXPECT_FALSE(set->Has(5000));
  EXPECT_FALSE(set->Has(kFirst + 3));
}

// A repeated container handed out before a Clear and filled after it stays
// the field's: the message writes it, flat and in map mode.
TEST(ReusedExtensionRecordsTest, ContainerHandedOutBeforeAClearIsWrittenAfterIt) {
  ASSERT_TRUE(TheSchema().built());
  const Message* prototype = TheSchema().Prototype("ER");
  const Descriptor* type = prototype->GetDescriptor();
  for (const int numbers_seen : {30, kNumbers}) {
    SCOPED_TRACE(numbers_seen);
    std::unique_ptr<Message> reused(prototype->NewInstance());
    std::string all;
    for (int i = 0; i < numbers_seen; ++i) all += Entry("ER", i, i + 1);
    ASSERT_TRUE(reused->ParseFromString(all));
    const FieldDescriptor* field =
        type->file()->pool()->FindExtensionByNumber(type, kFirst + numbers_seen - 1);
    ASSERT_NE(field, nullptr);
    RepeatedField<int32_t>* held =
        reused->GetReflection()->MutableRepeatedContainer<int32_t>(reused.get(), field);
    for (int round = 0; round < 3; ++round) {
      reused->Clear();
      held->Add(41);
      held->Add(42);
      EXPECT_EQ(Serialize(*reused), Entry("ER", numbers_seen - 1, 41));
      EXPECT_EQ(reused->ByteSize(), Entry("ER", numbers_seen - 1, 41).size());
    }
  }
}

// A packed run of each of kNumbers repeated extensions, parsed into a
// reused message by each parse that reads packed extensions: the
// reflective field loop (a dynamic message's parse; a generated extendee
// through ReflectiveWireFormat), and the coded parse with a registry whose
// pool has a dynamic factory (a generated extendee; a dynamic one without a
// registry). The parse hands no container out, so a Clear leaves no record
// live, and what a new message writes the reused one writes.
TEST(ReusedExtensionRecordsTest, PackedRunsParsedIntoAReusedMessageHandNothingOut) {
  ASSERT_TRUE(TheSchema().built());
  // A pool over the generated one that extends tvxtest.Extendee as rx.ER
  // is extended: p<i>, repeated int32, at kFirst + i.
  DescriptorPool pool(DescriptorPool::GeneratedPool());
  FileDescriptorTvx file;
  file.set_name("reused_records_packed.tvx");
  file.set_package("rxp");
  file.add_dependency("tests/tarvex/extension_test_messages.tvx");
  for (int i = 0; i < kNumbers; ++i) {
    FieldTvx* field = file.add_extension();
    field->set_name("p" + std::to_string(i));
    field->set_number(kFirst + i);
    field->set_type(FieldTvx::TYPE_INT32);
    field->set_label(FieldTvx::LABEL_REPEATED);
    field->mutable_options()->set_packed(true);
    field->set_extendee(".tvxtest.Extendee");
  }
  ASSERT_NE(pool.BuildFile(file), nullptr);
  DynamicMessageFactory factory(&pool);
  // kFirst + index as one packed run of `value`, `value + 1`.
  const auto packed = [](int index, int value) {
    std::string values;
    Varint(&values, static_cast<uint64_t>(value));
    Varint(&values, static_cast<uint64_t>(value + 1));
    std::string out;
    Varint(&out, (static_cast<uint64_t>(kFirst + index) << 3) | 2);
    Varint(&out, values.size());
    return out + values;
  };
  // The registry is for the generated extendee: a dynamic message finds its
  // extensions in its own type's pool.
  enum class Parse { kFlat, kReflective, kCoded };
  struct Case {
    const char* what;
    const Message* prototype;
    Parse parse;
  };
  const Case cases[] = {
      {"dynamic, flat", TheSchema().Prototype("ER"), Parse::kFlat},
      {"dynamic, coded", TheSchema().Prototype("ER"), Parse::kCoded},
      {"generated, coded with a registry", &tvxtest::Extendee::default_instance(),
       Parse::kCoded},
      {"generated, reflective field loop", &tvxtest::Extendee::default_instance(),
       Parse::kReflective},
  };
  const auto parse = [&](const Case& c, Message* message, const std::string& bytes) {
    message->Clear();
    switch (c.parse) {
      case Parse::kFlat:
        return message->ParseFromString(bytes);
      case Parse::kReflective: {
        internal::ChunkedParseInput input(100);
        input.SetExtensionRegistry(&pool, &factory);
        const char* ptr = input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()));
        return ReflectiveWireFormat::Parse(message, ptr, &input) != nullptr;
      }
      case Parse::kCoded: {
        io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
        if (c.prototype == &tvxtest::Extendee::default_instance()) {
          input.SetExtensionRegistry(&pool, &factory);
        }
        return message->ParseFromCodedStream(&input);
      }
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Message> reused(c.prototype->NewInstance());
    std::string all;
    for (int i = 0; i < kNumbers; ++i) all += packed(i, i);
    ASSERT_TRUE(parse(c, reused.get(), all));
    ASSERT_EQ(SetOf(*reused).NumExtensions(), kNumbers);
    ASSERT_TRUE(SetOf(*reused).is_large());
    for (const int index : {0, 7, kNumbers - 1}) {
      SCOPED_TRACE(index);
      reused->Clear();
      EXPECT_EQ(LiveRecords(*reused), 0);
      const std::string bytes = packed(index, 40);
      ASSERT_TRUE(parse(c, reused.get(), bytes));
      std::unique_ptr<Message> fresh(c.prototype->NewInstance());
      ASSERT_TRUE(parse(c, fresh.get(), bytes));
      EXPECT_EQ(SetOf(*fresh).NumExtensions(), 1);
      EXPECT_EQ(Serialize(*reused), Serialize(*fresh));
      EXPECT_EQ(LiveRecords(*reused), 1);
    }
  }
}

// A set changed by every kind of operation, numbers in no order, holds what
// a model of it holds after each step: flat and in map mode (whose store
// moves a record on Erase and re-indexes), on the heap and on an arena. The
// live walk gives the records with a value in ascending number, a new set
// of the same values has the same size, and a Clear leaves none live.
TEST(ReusedExtensionRecordsTest, SetActsAsItsModelThroughEveryChange) {
  constexpr auto kInt32 = internal::WireFormatLite::TYPE_INT32;
  struct Record {
    bool repeated = false;
    bool set = false;
    int value = 0;
    std::vector<int> values;
  };
  uint32_t seed = 11;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const int count : {40, 400}) {
    for (const bool on_arena : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (on_arena ? " arena" : " heap"));
      Arena arena;
      ExtensionSet set(on_arena ? &arena : nullptr);
      std::map<int, Record> model;
      // Even indices singular, odd ones repeated; the numbers out of order.
      const auto number_of = [count](int index) { return 1 + (index * 7919) % (count * 5); };
      for (int step = 0; step < 3000; ++step) {
        const int index = static_cast<int>(next() % count);
        const int number = number_of(index);
        const bool repeated = index % 2 == 1;
        const int value = static_cast<int>(next() % 1000);
        switch (next() % 16) {
          case 0:
            set.Clear();
            for (auto& [n, record] : model) {
              record.set = false;
              record.values.clear();
            }
            break;
          case 1:
          case 2:
            set.ClearExtension(number);
            if (model.count(number) != 0) {
              model[number].set = false;
              model[number].values.clear();
            }
            break;
          case 3:
            // Only singular int32 records: Erase frees no value.
            if (!repeated) {
              set.Erase(number);
              model.erase(number);
            }
            break;
          default:
            if (repeated) {
              set.AddInt32(number, kInt32, false, value, nullptr);
              model[number].repeated = true;
              model[number].values.push_back(value);
            } else {
              set.SetInt32(number, kInt32, value, nullptr);
              model[number].set = true;
              model[number].value = value;
            }
        }
        if (step % 50 != 49) continue;
        SCOPED_TRACE(step);
        ExtensionSet fresh;
        int extensions = 0;
        std::vector<int> held;
        for (const auto& [n, record] : model) {
          if (record.repeated) {
            ++extensions;
            ASSERT_EQ(set.RepeatedSize(n, kInt32), static_cast<int>(record.values.size()));
            for (size_t i = 0; i < record.values.size(); ++i) {
              EXPECT_EQ(set.GetRepeatedInt32(n, kInt32, static_cast<int>(i)), record.values[i]);
              fresh.AddInt32(n, kInt32, false, record.values[i], nullptr);
            }
            if (!record.values.empty()) held.push_back(n);
          } else {
            EXPECT_EQ(set.Has(n), record.set);
            EXPECT_EQ(set.GetInt32(n, kInt32, -1), record.set ? record.value : -1);
            if (record.set) {
              ++extensions;
              held.push_back(n);
              fresh.SetInt32(n, kInt32, record.value, nullptr);
            }
          }
        }
        for (int i = 0; i < count; i += 2) {
          if (model.count(number_of(i)) == 0) {
            EXPECT_EQ(set.FindOrNull(number_of(i)), nullptr);
          }
        }
        EXPECT_EQ(set.NumExtensions(), extensions);
        std::vector<int> walked;
        set.ForEachLive([&walked](int n, const ExtensionSet::Extension& extension) {
          if (!extension.IsSetAside() && (!extension.is_repeated || extension.GetSize() > 0)) {
            walked.push_back(n);
          }
        });
        EXPECT_EQ(walked, held);
        EXPECT_EQ(set.ByteSize(), fresh.ByteSize());
      }
      EXPECT_EQ(set.is_large(), count > ExtensionSet::kMaximumFlatCapacity);
      set.Clear();
      EXPECT_EQ(set.ByteSize(), 0u);
      if (set.is_large()) {
        int live = 0;
        set.ForEachLive([&live](int, const ExtensionSet::Extension&) { ++live; });
        EXPECT_EQ(live, 0);
      }
    }
  }
}

// A generated message that has read an entry of each of the first
// `numbers_seen` registered numbers (singular or repeated int32), then
// payload after payload of a few entries, writes and sizes each as a new
// message does: flat, at the flat form's last size and in map mode, on the
// heap and on an arena.
TEST(ReusedExtensionRecordsTest, ReusedGeneratedMessageActsAsANewOne) {
  constexpr int kSingularFirst = 20000;
  constexpr int kRepeatedFirst = 30000;
  static const bool registered = [] {
    const MessageLite* extendee = &tvxtest::Extendee::default_instance();
    for (int i = 0; i < kNumbers; ++i) {
      ExtensionSet::RegisterExtension(extendee, kSingularFirst + i,
                                      internal::WireFormatLite::TYPE_INT32, false, false);
      ExtensionSet::RegisterExtension(extendee, kRepeatedFirst + i,
                                      internal::WireFormatLite::TYPE_INT32, true, false);
    }
    return true;
  }();
  ASSERT_TRUE(registered);
  const auto entry = [](int number, int value) {
    std::string out;
    Varint(&out, static_cast<uint64_t>(number) << 3);
    Varint(&out, static_cast<uint64_t>(value));
    return out;
  };
  uint32_t seed = 3;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const int first : {kSingularFirst, kRepeatedFirst}) {
    for (const int numbers_seen : {30, ExtensionSet::kMaximumFlatCapacity, kNumbers}) {
      for (const bool on_arena : {false, true}) {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(numbers_seen) +
                     (on_arena ? " arena" : " heap"));
        Arena arena;
        std::unique_ptr<tvxtest::Extendee> owned;
        tvxtest::Extendee* reused = Arena::CreateMaybeMessage<tvxtest::Extendee>(
            on_arena ? &arena : nullptr);
        if (!on_arena) owned.reset(reused);
        std::string all;
        for (int i = 0; i < numbers_seen; ++i) all += entry(first + i, i + 1);
        ASSERT_TRUE(reused->ParseFromString(all));
        for (int round = 0; round < 30; ++round) {
          SCOPED_TRACE(round);
          std::string bytes;
          for (int n = static_cast<int>(next() % 5); n > 0; --n) {
            bytes += entry(first + static_cast<int>(next() % numbers_seen),
                           static_cast<int>(next() % 90));
          }
          tvxtest::Extendee fresh;
          ASSERT_TRUE(fresh.ParseFromString(bytes));
          ASSERT_TRUE(reused->ParseFromString(bytes));
          EXPECT_EQ(Serialize(*reused), Serialize(fresh));
          EXPECT_EQ(reused->ByteSize(), fresh.ByteSize());
        }
        EXPECT_EQ(reused->extension_set().is_large(),
                  numbers_seen > ExtensionSet::kMaximumFlatCapacity);
      }
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
