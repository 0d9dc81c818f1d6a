// One number, ItemSet's 1001, as three message extensions of three types:
// the generated ItemA.ext_a, and in two pools layered on the generated one
// `o` of a type `Other` each (int32 r = 5 in the first, string r = 5 in the
// second). Every accessor, generated and reflective, takes a record of
// another type as no value of its own: reads give the caller's default,
// presence says false, writers and merges give the record the type they
// need, releases give null. On generated, arena and dynamic extendees; and
// on Holder, whose generated Part.part a third pool declares repeated.
//
// And Host, with one generated extension of each kind, whose numbers a pool
// layered on the generated one declares again with other kinds and types:
// a record remembers what declared it, every accessor, merge, copy, swap and
// parse compares its caller's declaration with it, and nothing of one kind
// is read as another.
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
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::tvxmsrec::ItemA;
using ::tvxmsrec::ItemSet;
using ::tvxrec::Holder;
using ::tvxrec::Host;
using ::tvxrec::Part;
using ::tvxrec::Sub;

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

// --- Host: one number, two kinds -------------------------------------------------

// A pool over the generated one declaring, under each number of Host's
// generated extensions, one of another kind or type: the pool warns and
// keeps the generated extension for the number, but the fields exist and a
// caller may use them.
struct LayeredKinds {
  DescriptorPool pool{DescriptorPool::GeneratedPool()};
  DynamicMessageFactory factory{&pool};
  std::vector<const FieldDescriptor*> fields;  // o100 to o109

  LayeredKinds() {
    FileDescriptorTvx file;
    file.set_name("lay_kinds.tvx");
    file.set_package("lay");
    file.add_dependency(Host::default_instance().GetDescriptor()->file()->name());
    DescriptorTvx* other = file.add_message_type();
    other->set_name("Other");
    FieldDescriptorTvx* x = other->add_field();
    x->set_name("x");
    x->set_number(1);
    x->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    x->set_type(FieldDescriptorTvx::TYPE_INT32);
    using F = FieldDescriptorTvx;
    const struct {
      F::Label label;
      F::Type type;
      const char* type_name;
    } kDeclared[] = {
        {F::LABEL_REPEATED, F::TYPE_INT32, nullptr},      // 100 s_int: optional int32
        {F::LABEL_OPTIONAL, F::TYPE_INT32, nullptr},      // 101 r_int: repeated int32
        {F::LABEL_OPTIONAL, F::TYPE_MESSAGE, ".lay.Other"},  // 102 s_str: optional string
        {F::LABEL_OPTIONAL, F::TYPE_STRING, nullptr},     // 103 s_msg: optional Sub
        {F::LABEL_REPEATED, F::TYPE_MESSAGE, ".lay.Other"},  // 104 r_str: repeated string
        {F::LABEL_OPTIONAL, F::TYPE_INT32, nullptr},      // 105 s_dbl: optional double
        {F::LABEL_REPEATED, F::TYPE_MESSAGE, ".lay.Other"},  // 106 r_msg: repeated Sub
        {F::LABEL_OPTIONAL, F::TYPE_INT64, nullptr},      // 107 p_int: packed int32
        {F::LABEL_REPEATED, F::TYPE_STRING, nullptr},     // 108 s_bytes: optional bytes
        {F::LABEL_REPEATED, F::TYPE_MESSAGE, ".tvxrec.Sub"},  // 109 s_i64: optional int64
    };
    for (int i = 0; i < 10; ++i) {
      F* extension = file.add_extension();
      extension->set_name("o" + std::to_string(100 + i));
      extension->set_number(100 + i);
      extension->set_label(kDeclared[i].label);
      extension->set_type(kDeclared[i].type);
      if (kDeclared[i].type_name != nullptr) extension->set_type_name(kDeclared[i].type_name);
      extension->set_extendee(".tvxrec.Host");
    }
    const FileDescriptor* built = pool.BuildFile(file);
    if (built == nullptr) return;
    for (int i = 0; i < built->extension_count(); ++i) fields.push_back(built->extension(i));
  }
};

LayeredKinds& Layered() {
  static LayeredKinds* kinds = new LayeredKinds();
  return *kinds;
}

// Host's generated extensions, every one set; 0x41414141 is what a value
// read as a pointer would show.
void SetGenerated(Host* m) {
  m->SetExtension(tvxrec::s_int, 0x41414141);
  m->AddExtension(tvxrec::r_int, 0x41414141);
  m->AddExtension(tvxrec::r_int, 7);
  m->SetExtension(tvxrec::s_str, "AAAA");
  m->MutableExtension(tvxrec::s_msg)->set_v(5);
  m->AddExtension(tvxrec::r_str, "x");
  m->SetExtension(tvxrec::s_dbl, 2.5);
  m->AddExtension(tvxrec::r_msg)->set_v(5);
  m->AddExtension(tvxrec::p_int, 1);
  m->AddExtension(tvxrec::p_int, 2);
  m->SetExtension(tvxrec::s_bytes, "B");
  m->SetExtension(tvxrec::s_i64, int64_t{0x4141414141414141});
}

// The layered pool's field of every number, written through reflection.
void SetLayered(Message* m) {
  const Reflection* r = m->GetReflection();
  for (const FieldDescriptor* field : Layered().fields) {
    if (field->is_repeated()) {
      switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(m, field, 3); break;
        case FieldDescriptor::CPPTYPE_STRING: r->AddString(m, field, "y"); break;
        default: {
          Message* element = r->AddMessage(m, field, &Layered().factory);
          element->GetReflection()->SetInt32(element, element->GetDescriptor()->field(0), 9);
        }
      }
      continue;
    }
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, field, 3); break;
      case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(m, field, 3); break;
      case FieldDescriptor::CPPTYPE_STRING: r->SetString(m, field, "y"); break;
      default: {
        Message* sub = r->MutableMessage(m, field, &Layered().factory);
        sub->GetReflection()->SetInt32(sub, sub->GetDescriptor()->field(0), 9);
      }
    }
  }
}

// What a generic reader (as tools that list a pool's extensions are) sees
// of `fields` in `m`: "-" for an absent field, else its values.
std::string ReadThrough(const Message& m, const std::vector<const FieldDescriptor*>& fields) {
  const Reflection* r = m.GetReflection();
  std::string seen;
  const auto value = [&](const FieldDescriptor* field, int index) -> std::string {
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        return std::to_string(index < 0 ? r->GetInt32(m, field)
                                        : r->GetRepeatedInt32(m, field, index));
      case FieldDescriptor::CPPTYPE_INT64:
        return std::to_string(index < 0 ? r->GetInt64(m, field)
                                        : r->GetRepeatedInt64(m, field, index));
      case FieldDescriptor::CPPTYPE_DOUBLE:
        return std::to_string(index < 0 ? r->GetDouble(m, field)
                                        : r->GetRepeatedDouble(m, field, index));
      case FieldDescriptor::CPPTYPE_STRING:
        return index < 0 ? r->GetString(m, field) : r->GetRepeatedString(m, field, index);
      default: {
        const Message& sub = index < 0 ? r->GetMessage(m, field, &Layered().factory)
                                       : r->GetRepeatedMessage(m, field, index);
        EXPECT_EQ(sub.GetDescriptor(), field->message_type()) << field->full_name();
        return "{" + std::to_string(sub.GetReflection()->GetInt32(
                         sub, sub.GetDescriptor()->field(0))) + "}";
      }
    }
  };
  for (const FieldDescriptor* field : fields) {
    seen += field->name() + "=";
    if (field->is_repeated()) {
      const int size = r->FieldSize(m, field);
      if (size == 0) seen += "-";
      for (int i = 0; i < size; ++i) seen += (i > 0 ? "," : "") + value(field, i);
    } else {
      seen += r->HasField(m, field) ? value(field, -1) : "-";
      // An absent field reads as its default.
      if (!r->HasField(m, field)) {
        EXPECT_NE(value(field, -1), "1094795585") << field->name();
      }
    }
    seen += " ";
  }
  return seen;
}

std::vector<const FieldDescriptor*> GeneratedFields() {
  std::vector<const FieldDescriptor*> fields;
  const Descriptor* host = Host::default_instance().GetDescriptor();
  for (int number = 100; number <= 109; ++number) {
    fields.push_back(DescriptorPool::GeneratedPool()->FindExtensionByNumber(host, number));
  }
  return fields;
}

constexpr char kGeneratedSeen[] =
    "s_int=1094795585 r_int=1094795585,7 s_str=AAAA s_msg={5} r_str=x s_dbl=2.500000 "
    "r_msg={5} p_int=1,2 s_bytes=B s_i64=4702111234474983745 ";
constexpr char kLayeredSeen[] =
    "o100=3 o101=3 o102={9} o103=y o104={9} o105=3 o106={9} o107=3 o108=y o109={9} ";
constexpr char kNoneSeen[] =
    "o100=- o101=- o102=- o103=- o104=- o105=- o106=- o107=- o108=- o109=- ";
constexpr char kNoGeneratedSeen[] =
    "s_int=- r_int=- s_str=- s_msg=- r_str=- s_dbl=- r_msg=- p_int=- s_bytes=- s_i64=- ";

// The generated accessors see what SetGenerated wrote.
void ExpectGenerated(const Host& m) {
  EXPECT_EQ(m.GetExtension(tvxrec::s_int), 0x41414141);
  ASSERT_EQ(m.ExtensionSize(tvxrec::r_int), 2);
  EXPECT_EQ(m.GetExtension(tvxrec::r_int, 1), 7);
  EXPECT_EQ(m.GetExtension(tvxrec::s_str), "AAAA");
  EXPECT_TRUE(m.HasExtension(tvxrec::s_msg));
  EXPECT_EQ(m.GetExtension(tvxrec::s_msg).v(), 5);
  ASSERT_EQ(m.ExtensionSize(tvxrec::r_msg), 1);
  EXPECT_EQ(typeid(m.GetExtension(tvxrec::r_msg, 0)), typeid(Sub));
  EXPECT_EQ(m.GetExtension(tvxrec::r_msg, 0).v(), 5);
  EXPECT_EQ(m.GetExtension(tvxrec::s_i64), int64_t{0x4141414141414141});
}

// The generated accessors over records of the layered kinds: all absent.
void ExpectNoGenerated(const Host& m) {
  EXPECT_FALSE(m.HasExtension(tvxrec::s_int));
  EXPECT_EQ(m.GetExtension(tvxrec::s_int), 0);
  EXPECT_EQ(m.ExtensionSize(tvxrec::r_int), 0);
  EXPECT_FALSE(m.HasExtension(tvxrec::s_str));
  EXPECT_EQ(m.GetExtension(tvxrec::s_str), "");
  EXPECT_FALSE(m.HasExtension(tvxrec::s_msg));
  EXPECT_EQ(m.ExtensionSize(tvxrec::r_str), 0);
  EXPECT_EQ(m.GetExtension(tvxrec::s_dbl), 0.0);
  EXPECT_EQ(m.ExtensionSize(tvxrec::r_msg), 0);
  EXPECT_EQ(m.ExtensionSize(tvxrec::p_int), 0);
  EXPECT_FALSE(m.HasExtension(tvxrec::s_bytes));
  EXPECT_EQ(m.GetExtension(tvxrec::s_i64), 0);
}

// A generated Host on the heap or an arena, new or reused: a reused one held
// every layered record, then was cleared.
class Hosts {
 public:
  Hosts(bool on_arena, bool reused) : on_arena_(on_arena), reused_(reused) {}
  Host* New() {
    Host* m;
    if (on_arena_) {
      m = Arena::CreateMaybeMessage<Host>(&arena_);
    } else {
      owned_.emplace_back(new Host());
      m = owned_.back().get();
    }
    if (reused_) {
      SetLayered(m);
      m->Clear();
    }
    return m;
  }

 private:
  bool on_arena_;
  bool reused_;
  Arena arena_;
  std::vector<std::unique_ptr<Host>> owned_;
};

template <typename Check>
void ForEachHost(Check check) {
  ASSERT_EQ(Layered().fields.size(), 10u);
  for (const bool on_arena : {false, true}) {
    for (const bool reused : {false, true}) {
      SCOPED_TRACE(std::string(on_arena ? "arena" : "heap") + (reused ? ", reused" : ""));
      Hosts hosts(on_arena, reused);
      check(hosts);
    }
  }
}

// The generated bytes parsed by the registered extensions and by the
// layered pool's registry (which keeps the generated extension of each
// number): records of the generated kinds, whatever the record held before.
TEST(ExtensionRecordKindTest, ParsesGiveTheRecordTheParsedKind) {
  Host source;
  SetGenerated(&source);
  const std::string bytes = Serialize(source);
  ForEachHost([&](Hosts& hosts) {
    for (const bool through_pool : {false, true}) {
      SCOPED_TRACE(through_pool ? "layered registry" : "registered extensions");
      Host* m = hosts.New();
      if (through_pool) {
        io::CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<int>(bytes.size()));
        in.SetExtensionRegistry(&Layered().pool, &Layered().factory);
        ASSERT_TRUE(m->MergeFromCodedStream(&in));
      } else {
        ASSERT_TRUE(m->MergeFromString(bytes));
      }
      ExpectGenerated(*m);
      EXPECT_EQ(ReadThrough(*m, GeneratedFields()), kGeneratedSeen);
      EXPECT_EQ(ReadThrough(*m, Layered().fields), kNoneSeen);
      EXPECT_EQ(Serialize(*m), bytes);
    }
  });
}

// Writers of either declaration replace the other's record; reads of the
// other declaration see nothing.
TEST(ExtensionRecordKindTest, WritersReplaceARecordOfAnotherKind) {
  ForEachHost([](Hosts& hosts) {
    Host* m = hosts.New();
    SetGenerated(m);
    SetLayered(m);
    EXPECT_EQ(ReadThrough(*m, Layered().fields), kLayeredSeen);
    EXPECT_EQ(ReadThrough(*m, GeneratedFields()), kNoGeneratedSeen);
    ExpectNoGenerated(*m);
    SetGenerated(m);
    ExpectGenerated(*m);
    EXPECT_EQ(ReadThrough(*m, Layered().fields), kNoneSeen);
    Host fresh;
    SetGenerated(&fresh);
    EXPECT_EQ(Serialize(*m), Serialize(fresh));

    // A message handed over the string record of its number.
    const FieldDescriptor* o102 = Layered().fields[2];
    Message* other = Layered().factory.GetPrototype(o102->message_type())->NewInstance();
    other->GetReflection()->SetInt32(other, other->GetDescriptor()->field(0), 4);
    m->GetReflection()->SetAllocatedMessage(m, other, o102);
    EXPECT_FALSE(m->HasExtension(tvxrec::s_str));
    EXPECT_EQ(ReadThrough(*m, {o102}), "o102={4} ");
  });
}

// Merges, copies and swaps, either way and across arenas: the source's
// records win, as in a new message.
TEST(ExtensionRecordKindTest, MergeCopyAndSwapTakeTheSourceKind) {
  Host generated_source;
  SetGenerated(&generated_source);
  Host layered_source;
  SetLayered(&layered_source);
  ForEachHost([&](Hosts& hosts) {
    Host* a = hosts.New();
    SetGenerated(a);
    a->MergeFromSame(layered_source);
    EXPECT_EQ(ReadThrough(*a, Layered().fields), kLayeredSeen);
    ExpectNoGenerated(*a);
    EXPECT_EQ(Serialize(*a), Serialize(layered_source));
    a->CopyFrom(generated_source);
    ExpectGenerated(*a);
    EXPECT_EQ(ReadThrough(*a, Layered().fields), kNoneSeen);
    a->MergeFromMessage(layered_source);
    EXPECT_EQ(ReadThrough(*a, Layered().fields), kLayeredSeen);

    Host* b = hosts.New();
    SetGenerated(b);
    Host heap;
    SetLayered(&heap);
    b->GetReflection()->Swap(b, &heap);  // across arenas when b is on one
    ExpectGenerated(heap);
    EXPECT_EQ(ReadThrough(*b, Layered().fields), kLayeredSeen);
    ExpectNoGenerated(*b);
  });
}

// A pool layered on the generated one that declares nothing new, with a
// dynamic factory: its registry's parse fills the generated extensions with
// their generated classes.
TEST(ExtensionRecordKindTest, ARegistryOfDynamicMessagesFillsGeneratedClasses) {
  DescriptorPool pool(DescriptorPool::GeneratedPool());
  DynamicMessageFactory factory(&pool);
  // 106 = {1: 5}, 103 = {1: 5}
  const std::string bytes("\xd2\x06\x02\x08\x05\xba\x06\x02\x08\x05", 10);
  for (const bool on_arena : {false, true}) {
    SCOPED_TRACE(on_arena ? "arena" : "heap");
    Arena arena;
    Host heap;
    Host* m = on_arena ? Arena::CreateMaybeMessage<Host>(&arena) : &heap;
    io::CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    in.SetExtensionRegistry(&pool, &factory);
    ASSERT_TRUE(m->MergeFromCodedStream(&in));
    ASSERT_EQ(m->ExtensionSize(tvxrec::r_msg), 1);
    EXPECT_EQ(typeid(m->GetExtension(tvxrec::r_msg, 0)), typeid(Sub));
    EXPECT_EQ(m->GetExtension(tvxrec::r_msg, 0).v(), 5);
    m->MutableExtension(tvxrec::r_msg, 0)->set_w(1);
    EXPECT_TRUE(m->HasExtension(tvxrec::s_msg));
    EXPECT_EQ(m->GetExtension(tvxrec::s_msg).v(), 5);
    // Reflection with that factory makes generated classes too.
    const FieldDescriptor* r_msg = GeneratedFields()[6];
    Message* added = m->GetReflection()->AddMessage(m, r_msg, &factory);
    EXPECT_EQ(typeid(*added), typeid(Sub));
    EXPECT_EQ(m->ExtensionSize(tvxrec::r_msg), 2);
  }
}

// Repeated messages of two types under one number: each caller sees only
// elements of its own type (and a generated one only of its class), adds
// replace the other type's elements, and a cleared element of another type
// is never handed out.
TEST(ExtensionRecordKindTest, RepeatedMessagesOfTwoTypesUnderOneNumber) {
  const FieldDescriptor* o106 = Layered().fields[6];
  const FieldDescriptor* r_msg = GeneratedFields()[6];
  ForEachHost([&](Hosts& hosts) {
    Host* m = hosts.New();
    const Reflection* r = m->GetReflection();
    r->AddMessage(m, o106, &Layered().factory);
    EXPECT_EQ(m->ExtensionSize(tvxrec::r_msg), 0);
    EXPECT_EQ(r->FieldSize(*m, r_msg), 0);
    EXPECT_EQ(r->FieldSize(*m, o106), 1);
    Sub* added = m->AddExtension(tvxrec::r_msg);
    EXPECT_EQ(typeid(*added), typeid(Sub));
    added->set_v(2);
    EXPECT_EQ(r->FieldSize(*m, o106), 0);
    m->Clear();
    // The cleared Sub is reused; an Other cleared before it is not.
    r->AddMessage(m, o106, &Layered().factory);
    m->Clear();
    Sub* reused = m->AddExtension(tvxrec::r_msg);
    EXPECT_EQ(typeid(*reused), typeid(Sub));
    EXPECT_FALSE(reused->has_v());

    // An element of Sub's type in a dynamic class joins as a Sub.
    Message* dynamic = static_cast<Message*>(
        Layered().factory.GetPrototype(Sub::default_instance().GetDescriptor())->NewInstance());
    ASSERT_NE(typeid(*dynamic), typeid(Sub));
    dynamic->GetReflection()->SetInt32(dynamic, dynamic->GetDescriptor()->field(0), 4);
    r->AddAllocatedMessage(m, r_msg, dynamic);
    ASSERT_EQ(m->ExtensionSize(tvxrec::r_msg), 2);
    EXPECT_EQ(typeid(m->GetExtension(tvxrec::r_msg, 1)), typeid(Sub));
    EXPECT_EQ(m->GetExtension(tvxrec::r_msg, 1).v(), 4);

    // A merge of the other type's elements replaces them, either way.
    Host other_source;
    other_source.GetReflection()->AddMessage(&other_source, o106, &Layered().factory);
    m->MergeFromSame(other_source);
    EXPECT_EQ(m->ExtensionSize(tvxrec::r_msg), 0);
    EXPECT_EQ(r->FieldSize(*m, o106), 1);
    Host sub_source;
    sub_source.AddExtension(tvxrec::r_msg)->set_v(6);
    m->MergeFromSame(sub_source);
    ASSERT_EQ(m->ExtensionSize(tvxrec::r_msg), 1);
    EXPECT_EQ(m->GetExtension(tvxrec::r_msg, 0).v(), 6);
  });
}

// A dynamic Host of the layered pool, new and reused: its parse takes the
// generated extensions of the numbers, in their generated classes; its
// writers, merges and readers keep each declaration to its own records.
TEST(ExtensionRecordKindTest, ADynamicExtendeeKeepsEachDeclarationToItsOwn) {
  ASSERT_EQ(Layered().fields.size(), 10u);
  Host source;
  SetGenerated(&source);
  const std::string bytes = Serialize(source);
  const Message& prototype =
      *Layered().factory.GetPrototype(Host::default_instance().GetDescriptor());
  for (const bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "reused" : "new");
    std::unique_ptr<Message> m(prototype.NewInstance());
    if (reused) {
      SetLayered(m.get());
      m->Clear();
    }
    ASSERT_TRUE(m->ParseFromString(bytes));
    EXPECT_EQ(ReadThrough(*m, GeneratedFields()), kGeneratedSeen);
    EXPECT_EQ(ReadThrough(*m, Layered().fields), kNoneSeen);
    EXPECT_EQ(typeid(m->GetReflection()->GetRepeatedMessage(*m, GeneratedFields()[6], 0)),
              typeid(Sub));
    EXPECT_EQ(Serialize(*m), bytes);

    std::unique_ptr<Message> layered(prototype.NewInstance());
    SetLayered(layered.get());
    m->MergeFromMessage(*layered);
    EXPECT_EQ(ReadThrough(*m, Layered().fields), kLayeredSeen);
    EXPECT_EQ(ReadThrough(*m, GeneratedFields()), kNoGeneratedSeen);
    ASSERT_TRUE(layered->MergeFromString(bytes));
    EXPECT_EQ(ReadThrough(*layered, GeneratedFields()), kGeneratedSeen);
    EXPECT_EQ(ReadThrough(*layered, Layered().fields), kNoneSeen);
  }
}

}  // namespace
}  // namespace veltra::tarvex
