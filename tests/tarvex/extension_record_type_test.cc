// One number, ItemSet's 1001, as three message extensions of three types:
// the generated ItemA.ext_a, and in two pools layered on the generated one
// `o` of a type `Other` each (int32 r = 5 in the first, string r = 5 in the
// second). Every accessor, generated and reflective, takes a record of
// another type as no value of its own: reads give the caller's default,
// presence says false, writers and merges give the record the type they
// need, releases give null. On generated, arena and dynamic extendees; and
// on Holder, whose generated Part.part a third pool declares repeated.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/tarvex/extension_record_type_test_messages.tvx.h"
#include "tests/tarvex/message_set_record_type_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::tvxmsrec::ItemA;
using ::tvxmsrec::ItemSet;
using ::tvxrec::Holder;
using ::tvxrec::Part;

// A pool over the generated one declaring `message Other { optional <r> r =
// 5; }` in package `package` and `extend ItemSet { optional Other o = 1001; }`.
struct OtherPool {
  DescriptorPool pool{DescriptorPool::GeneratedPool()};
  DynamicMessageFactory factory{&pool};
  const FieldDescriptor* o = nullptr;
  const FieldDescriptor* r = nullptr;

  OtherPool(const char* package, FieldDescriptorTvx::Type r_type,
            FieldDescriptorTvx::Label o_label = FieldDescriptorTvx::LABEL_OPTIONAL,
            const Message& extendee = ItemSet::default_instance(), int number = 1001) {
    FileDescriptorTvx file;
    file.set_name(std::string(package) + "_other.tvx");
    file.set_package(package);
    file.add_dependency(extendee.GetDescriptor()->file()->name());
    DescriptorTvx* other = file.add_message_type();
    other->set_name("Other");
    FieldDescriptorTvx* field = other->add_field();
    field->set_name("r");
    field->set_number(5);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type(r_type);
    FieldDescriptorTvx* extension = file.add_extension();
    extension->set_name("o");
    extension->set_number(number);
    extension->set_label(o_label);
    extension->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
    extension->set_type_name(std::string(".") + package + ".Other");
    extension->set_extendee("." + extendee.GetDescriptor()->full_name());
    const FileDescriptor* built = pool.BuildFile(file);
    if (built != nullptr) {
      o = built->extension(0);
      r = o->message_type()->FindFieldByNumber(5);
    }
  }
  const Message& Default() { return *factory.GetPrototype(o->message_type()); }
};

OtherPool& First() {
  static OtherPool* pool = new OtherPool("ov1", FieldDescriptorTvx::TYPE_INT32);
  return *pool;
}
OtherPool& Second() {
  static OtherPool* pool = new OtherPool("ov2", FieldDescriptorTvx::TYPE_STRING);
  return *pool;
}

// `extend Holder { repeated Other o = 100; }`, Other with an int32 r: the
// number of the generated Part.part.
OtherPool& Repeated() {
  static OtherPool* pool =
      new OtherPool("ov3", FieldDescriptorTvx::TYPE_INT32, FieldDescriptorTvx::LABEL_REPEATED,
                    Holder::default_instance(), 100);
  return *pool;
}

const FieldDescriptor* ExtA() {
  return ItemA::default_instance().GetDescriptor()->FindExtensionByName("ext_a");
}

// Records written through the pools' fields and factories.
void SetFirst(Message* m, int32_t value) {
  Message* other = m->GetReflection()->MutableMessage(m, First().o, &First().factory);
  other->GetReflection()->SetInt32(other, First().r, value);
}
void SetSecond(Message* m, const std::string& value) {
  Message* other = m->GetReflection()->MutableMessage(m, Second().o, &Second().factory);
  other->GetReflection()->SetString(other, Second().r, value);
}
const Message& Read(const Message& m, OtherPool& pool) {
  return m.GetReflection()->GetMessage(m, pool.o, &pool.factory);
}

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// The extendees every case runs on: generated on the heap and on an arena,
// a dynamic ItemSet, and each of them reused (a record written, then Clear).
struct Shape {
  const char* name;
  enum Kind { kHeap, kArena, kDynamic } kind;
  bool reused;
};
constexpr Shape kShapes[] = {
    {"heap", Shape::kHeap, false},       {"heap, reused", Shape::kHeap, true},
    {"arena", Shape::kArena, false},     {"arena, reused", Shape::kArena, true},
    {"dynamic", Shape::kDynamic, false}, {"dynamic, reused", Shape::kDynamic, true},
};

class Extendees {
 public:
  explicit Extendees(const Shape& shape) : shape_(shape) {}
  // A new extendee of the shape; a reused one has held a record of each
  // pool's type and of ItemA, then been cleared.
  Message* New() {
    Message* m;
    if (shape_.kind == Shape::kHeap) {
      owned_.emplace_back(new ItemSet());
      m = owned_.back().get();
    } else if (shape_.kind == Shape::kArena) {
      m = Arena::CreateMaybeMessage<ItemSet>(&arena_);
    } else {
      owned_.emplace_back(
          static_cast<Message*>(First()
                                    .factory.GetPrototype(ItemSet::default_instance().GetDescriptor())
                                    ->NewInstance()));
      m = owned_.back().get();
    }
    if (shape_.reused) {
      SetFirst(m, 1);
      SetSecond(m, "old");
      m->GetReflection()->MutableMessage(m, ExtA());
      m->Clear();
    }
    return m;
  }
  bool generated() const { return shape_.kind != Shape::kDynamic; }

 private:
  const Shape& shape_;
  Arena arena_;
  std::vector<std::unique_ptr<Message>> owned_;
};

template <typename Check>
void ForEachShape(Check check) {
  ASSERT_NE(First().o, nullptr);
  ASSERT_NE(Second().o, nullptr);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    Extendees extendees(shape);
    check(extendees);
  }
}

// The reflective view of `m` sees a record of the first pool's type holding
// `first`, and no value of the other two types.
void ExpectOnlyFirst(const Message& m, int32_t first) {
  const Reflection* reflection = m.GetReflection();
  EXPECT_TRUE(reflection->HasField(m, First().o));
  EXPECT_FALSE(reflection->HasField(m, Second().o));
  EXPECT_FALSE(reflection->HasField(m, ExtA()));
  const Message& read = Read(m, First());
  ASSERT_EQ(read.GetDescriptor(), First().o->message_type());
  EXPECT_EQ(read.GetReflection()->GetInt32(read, First().r), first);
  EXPECT_EQ(&Read(m, Second()), &Second().Default());
}

// A merge gives the record the source's type when it holds another, and
// merges into it when it holds the same (any class of it).
TEST(ExtensionRecordTypeTest, MergeGivesTheRecordTheSourceType) {
  ForEachShape([](Extendees& extendees) {
    Message* a = extendees.New();
    Message* b = extendees.New();
    SetFirst(a, 8);
    SetSecond(b, "x");
    a->MergeFromMessage(*b);
    EXPECT_FALSE(a->GetReflection()->HasField(*a, First().o));
    EXPECT_TRUE(a->GetReflection()->HasField(*a, Second().o));
    const Message& read = Read(*a, Second());
    EXPECT_EQ(read.GetReflection()->GetString(read, Second().r), "x");
    EXPECT_EQ(&Read(*a, First()), &First().Default());
    EXPECT_EQ(Serialize(*a), Serialize(*b));

    // A cleared record of the first pool's type is still of that type.
    Message* e = extendees.New();
    SetFirst(e, 8);
    e->Clear();
    e->MergeFromMessage(*b);
    EXPECT_EQ(Serialize(*e), Serialize(*b));

    // The same type merges field by field.
    Message* c = extendees.New();
    SetFirst(c, 8);
    Message* d = extendees.New();
    d->GetReflection()->MutableMessage(d, First().o, &First().factory);
    c->MergeFromMessage(*d);
    ExpectOnlyFirst(*c, 8);
  });
}

// The generated merge of the issue: a record of each pool's Other, and a
// generated ItemA merged over one.
TEST(ExtensionRecordTypeTest, GeneratedMergeFromSameTakesTheSourceType) {
  ForEachShape([](Extendees& extendees) {
    if (!extendees.generated()) return;
    auto* a = static_cast<ItemSet*>(extendees.New());
    auto* b = static_cast<ItemSet*>(extendees.New());
    SetFirst(a, 8);
    SetSecond(b, "x");
    a->MergeFromSame(*b);
    EXPECT_EQ(Serialize(*a), Serialize(*b));
    auto* c = static_cast<ItemSet*>(extendees.New());
    c->MutableExtension(ItemA::ext_a)->set_a(3);
    a->MergeFromSame(*c);
    EXPECT_TRUE(a->HasExtension(ItemA::ext_a));
    EXPECT_EQ(a->GetExtension(ItemA::ext_a).a(), 3);
    EXPECT_FALSE(a->GetReflection()->HasField(*a, Second().o));
    // And back: the generated record takes the pool's type.
    b->MergeFromSame(*a);
    b->MergeFromSame(*a);
    EXPECT_EQ(b->GetExtension(ItemA::ext_a).a(), 3);
    SetFirst(c, 4);
    c->MergeFromSame(*b);
    EXPECT_EQ(Serialize(*c), Serialize(*b));
  });
}

// Reads, presence and writers of every caller over a record of each other
// type: the default, false, and a new message of the caller's type.
TEST(ExtensionRecordTypeTest, EveryAccessorTakesARecordOfAnotherTypeAsNoValue) {
  struct Writer {
    const char* name;
    std::function<void(Message*)> write;
  };
  const Writer writers[] = {
      {"first pool", [](Message* m) { SetFirst(m, 8); }},
      {"second pool", [](Message* m) { SetSecond(m, "x"); }},
      {"reflective ItemA",
       [](Message* m) {
         Message* item = m->GetReflection()->MutableMessage(m, ExtA());
         item->GetReflection()->SetInt32(item, item->GetDescriptor()->FindFieldByNumber(1), 3);
       }},
  };
  const struct Reader {
    const char* name;
    const FieldDescriptor* field;
    MessageFactory* factory;
  } readers[] = {
      {"first pool", First().o, &First().factory},
      {"second pool", Second().o, &Second().factory},
      {"reflective ItemA", ExtA(), nullptr},
  };
  ForEachShape([&](Extendees& extendees) {
    for (size_t w = 0; w < std::size(writers); ++w) {
      for (size_t r = 0; r < std::size(readers); ++r) {
        SCOPED_TRACE(std::string(writers[w].name) + " read by " + readers[r].name);
        const Reader& reader = readers[r];
        Message* m = extendees.New();
        writers[w].write(m);
        const std::string written = Serialize(*m);
        const Reflection* reflection = m->GetReflection();
        const bool same = w == r;
        EXPECT_EQ(reflection->HasField(*m, reader.field), same);
        const Message& read = reflection->GetMessage(*m, reader.field, reader.factory);
        EXPECT_EQ(read.GetDescriptor(), reader.field->message_type());
        EXPECT_EQ(read.ByteSize() != 0, same);
        if (extendees.generated() && reader.field == ExtA()) {
          auto* item_set = static_cast<ItemSet*>(m);
          EXPECT_EQ(item_set->HasExtension(ItemA::ext_a), same);
          EXPECT_EQ(item_set->GetExtension(ItemA::ext_a).a(), same ? 3 : 0);
        }
        // A release of another type gives nothing and keeps the record.
        if (!same) {
          EXPECT_EQ(reflection->ReleaseMessage(m, reader.field, reader.factory), nullptr);
          EXPECT_EQ(Serialize(*m), written);
        }
        // The writer gives the record the caller's type, empty when it was
        // another's.
        Message* mutated = reflection->MutableMessage(m, reader.field, reader.factory);
        ASSERT_EQ(mutated->GetDescriptor(), reader.field->message_type());
        EXPECT_EQ(mutated->ByteSize() != 0, same);
        EXPECT_TRUE(reflection->HasField(*m, reader.field));
        for (const Reader& other : readers) {
          if (other.field != reader.field) {
            EXPECT_FALSE(reflection->HasField(*m, other.field));
          }
        }
        std::unique_ptr<Message> released(
            reflection->ReleaseMessage(m, reader.field, reader.factory));
        ASSERT_NE(released, nullptr);
        EXPECT_EQ(released->GetDescriptor(), reader.field->message_type());
        EXPECT_FALSE(reflection->HasField(*m, reader.field));
      }
    }
  });
}

// A dynamic ItemSet of the first pool parses item 1001 as the extension its
// pool finds by that number, into a record that held the second pool's type,
// reused or not. The generated ItemA.ext_a came first, so it keeps the number
// in the pool layered on it, as in one pool holding both files: the first
// pool's Other{r: 8} reads as an ItemA whose field 5 is unknown.
TEST(ExtensionRecordTypeTest, PoolParseGivesTheRecordThePoolsType) {
  const Descriptor* item_set = ItemSet::default_instance().GetDescriptor();
  ASSERT_EQ(First().pool.FindExtensionByNumber(item_set, 1001), ExtA());
  Message* source =
      static_cast<Message*>(First().factory.GetPrototype(item_set)->NewInstance());
  std::unique_ptr<Message> owner(source);
  SetFirst(source, 8);
  const std::string bytes = Serialize(*source);
  for (const Shape& shape : kShapes) {
    if (shape.kind != Shape::kDynamic) continue;
    SCOPED_TRACE(shape.name);
    Extendees extendees(shape);
    for (bool merge : {false, true}) {
      SCOPED_TRACE(merge ? "merge" : "parse");
      Message* m = extendees.New();
      SetSecond(m, "x");
      ASSERT_TRUE(merge ? m->MergeFromString(bytes) : m->ParseFromString(bytes));
      const Reflection* reflection = m->GetReflection();
      EXPECT_TRUE(reflection->HasField(*m, ExtA()));
      EXPECT_FALSE(reflection->HasField(*m, First().o));
      EXPECT_FALSE(reflection->HasField(*m, Second().o));
      const Message& read = reflection->GetMessage(*m, ExtA(), &First().factory);
      EXPECT_EQ(read.GetDescriptor(), ItemA::default_instance().GetDescriptor());
      EXPECT_EQ(&Read(*m, Second()), &Second().Default());
      EXPECT_EQ(Serialize(*m), bytes);
    }
  }
}

// A record of a pool that declares the number repeated is no value of the
// generated singular Part.part: reads give the default, presence says false,
// and the writer and a merge make the record a singular Part.
TEST(ExtensionRecordTypeTest, ARepeatedRecordIsNoValueOfASingularType) {
  ASSERT_NE(Repeated().o, nullptr);
  const FieldDescriptor* part = Part::default_instance().GetDescriptor()->FindExtensionByName("part");
  ASSERT_NE(part, nullptr);
  for (const bool on_arena : {false, true}) {
    SCOPED_TRACE(on_arena ? "arena" : "heap");
    Arena arena;
    const auto new_holder = [&](std::unique_ptr<Holder>* owner) {
      if (on_arena) return Arena::CreateMaybeMessage<Holder>(&arena);
      owner->reset(new Holder());
      return owner->get();
    };
    const auto add_repeated = [](Holder* m) {
      for (int i = 0; i < 2; ++i) {
        Message* element = m->GetReflection()->AddMessage(m, Repeated().o, &Repeated().factory);
        element->GetReflection()->SetInt32(element, Repeated().r, i + 1);
      }
    };
    std::unique_ptr<Holder> owners[2];
    Holder* m = new_holder(&owners[0]);
    add_repeated(m);
    EXPECT_FALSE(m->HasExtension(Part::part));
    EXPECT_EQ(&m->GetExtension(Part::part), &Part::default_instance());
    EXPECT_FALSE(m->GetReflection()->HasField(*m, part));
    EXPECT_EQ(&m->GetReflection()->GetMessage(*m, part), &Part::default_instance());
    EXPECT_EQ(m->GetReflection()->ReleaseMessage(m, part), nullptr);
    m->MutableExtension(Part::part)->set_p(3);
    Holder fresh;
    fresh.MutableExtension(Part::part)->set_p(3);
    EXPECT_EQ(Serialize(*m), Serialize(fresh));

    Holder* merged = new_holder(&owners[1]);
    add_repeated(merged);
    merged->MergeFromSame(fresh);
    EXPECT_TRUE(merged->HasExtension(Part::part));
    EXPECT_EQ(merged->GetExtension(Part::part).p(), 3);
    EXPECT_EQ(Serialize(*merged), Serialize(fresh));
  }
}

// The generated accessors over a record of a pool's type: HasExtension
// agrees with GetExtension, MutableExtension gives a new ItemA.
TEST(ExtensionRecordTypeTest, GeneratedAccessorsAgreeOnARecordOfAnotherType) {
  ForEachShape([](Extendees& extendees) {
    if (!extendees.generated()) return;
    auto* m = static_cast<ItemSet*>(extendees.New());
    SetFirst(m, 8);
    EXPECT_FALSE(m->HasExtension(ItemA::ext_a));
    EXPECT_EQ(&m->GetExtension(ItemA::ext_a), &ItemA::default_instance());
    ItemA* item = m->MutableExtension(ItemA::ext_a);
    ASSERT_EQ(typeid(*item), typeid(ItemA));
    EXPECT_EQ(item->ByteSize(), 0u);
    item->set_a(3);
    EXPECT_TRUE(m->HasExtension(ItemA::ext_a));
    EXPECT_FALSE(m->GetReflection()->HasField(*m, First().o));
    EXPECT_EQ(&Read(*m, First()), &First().Default());
    ItemSet fresh;
    fresh.MutableExtension(ItemA::ext_a)->set_a(3);
    EXPECT_EQ(Serialize(*m), Serialize(fresh));
  });
}

// A record of ItemA's type made by a dynamic factory is ItemA's type to
// reflection, whose reads and writers keep its value, but not to the
// generated accessors, which cast to the class.
TEST(ExtensionRecordTypeTest, AClassOfTheSameTypeCountsForReflectionOnly) {
  ForEachShape([](Extendees& extendees) {
    if (!extendees.generated()) return;
    auto* m = static_cast<ItemSet*>(extendees.New());
    // The first pool's factory builds a dynamic ItemA.
    Message* dynamic = static_cast<Message*>(
        First().factory.GetPrototype(ItemA::default_instance().GetDescriptor())->NewInstance());
    ASSERT_NE(typeid(*dynamic), typeid(ItemA));
    m->GetReflection()->SetAllocatedMessage(m, dynamic, ExtA());
    dynamic->GetReflection()->SetInt32(dynamic, dynamic->GetDescriptor()->FindFieldByNumber(1), 5);
    EXPECT_TRUE(m->GetReflection()->HasField(*m, ExtA()));
    EXPECT_EQ(&m->GetReflection()->GetMessage(*m, ExtA()), dynamic);
    EXPECT_FALSE(m->HasExtension(ItemA::ext_a));
    EXPECT_EQ(&m->GetExtension(ItemA::ext_a), &ItemA::default_instance());

    // A generated record read and written through a dynamic factory.
    auto* g = static_cast<ItemSet*>(extendees.New());
    g->MutableExtension(ItemA::ext_a)->set_a(6);
    const Message& read = g->GetReflection()->GetMessage(*g, ExtA(), &First().factory);
    EXPECT_EQ(&read, &g->GetExtension(ItemA::ext_a));
    Message* written = g->GetReflection()->MutableMessage(g, ExtA(), &First().factory);
    EXPECT_EQ(written, &read);
    EXPECT_EQ(g->GetExtension(ItemA::ext_a).a(), 6);
  });
}

}  // namespace
}  // namespace veltra::tarvex
