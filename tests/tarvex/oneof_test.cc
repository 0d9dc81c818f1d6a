// Generated oneofs (tests/tarvex/oneof_*.tvx, table_parse/oneof_table_parse.tvx):
// the accessors and case words, the wire paths, Clear, merge, copy and swap
// on the heap and on an arena, and agreement with dynamic messages of the
// same descriptions on random fills, through bytes and text both ways.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/reflective_fill.h"
#include "tests/tarvex/oneof_compact_messages.tvx.h"
#include "tests/tarvex/oneof_tvx2_messages.tvx.h"
#include "tests/tarvex/oneof_tvx3_messages.tvx.h"
#include "tests/tarvex/table_parse/oneof_table_parse.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace {

using tarvex_oneof2::Variant;
using tarvex_oneof3::Choice;
using tarvex_oneof3::Leaf;
using veltra::tarvex::Arena;
using veltra::tarvex::Descriptor;
using veltra::tarvex::DynamicMessageFactory;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::Message;
using veltra::tarvex::TextFormat;

std::string Text(const Message& message) {
  std::string text;
  EXPECT_TRUE(TextFormat::Printer().WriteToString(message, &text));
  return text;
}

std::string Bytes(const Message& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializePartialToString(&bytes));
  return bytes;
}

// Each test runs on the heap and on an arena.
class OneofTest : public ::testing::TestWithParam<bool> {
 protected:
  template <typename T>
  T* Make() {
    if (GetParam()) return Arena::CreateMaybeMessage<T>(&arena_);
    owned_.emplace_back(new T());
    return static_cast<T*>(owned_.back().get());
  }

  // Outlives the messages on the arena and the heap.
  DynamicMessageFactory factory_;
  Arena arena_;
  std::vector<std::unique_ptr<Message>> owned_;
};

INSTANTIATE_TEST_SUITE_P(HeapAndArena, OneofTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Arena" : "Heap"; });

// Setting a member clears the one set before, whatever the kinds (a string
// or sub-message left behind would leak under ASan); an unset member reads
// its default, the declared one in tvx2.
TEST_P(OneofTest, SettingOneMemberClearsTheOther) {
  Variant* v = Make<Variant>();
  EXPECT_EQ(v->kind_case(), Variant::KIND_NOT_SET);
  EXPECT_EQ(v->k_double(), 2.5);
  EXPECT_EQ(v->k_string(), "unset");
  EXPECT_EQ(v->k_enum(), tarvex_oneof2::CLOSED_TWO);
  EXPECT_EQ(&v->k_needs(), &tarvex_oneof2::Needs::default_instance());

  v->set_k_string("text");
  EXPECT_EQ(v->kind_case(), Variant::kKString);
  EXPECT_TRUE(v->has_k_string());
  v->mutable_k_needs()->set_id(7);
  EXPECT_EQ(v->kind_case(), Variant::kKNeeds);
  EXPECT_FALSE(v->has_k_string());
  EXPECT_EQ(v->k_string(), "unset");
  v->mutable_kgroup()->set_g_string("group");
  EXPECT_EQ(v->kind_case(), Variant::kKgroup);
  EXPECT_EQ(v->k_needs().id(), 0);
  v->mutable_k_variant()->mutable_k_choice()->set_v_string("deep");
  v->set_k_int32(-3);
  EXPECT_EQ(v->kind_case(), Variant::kKInt32);
  EXPECT_EQ(v->k_int32(), -3);
  EXPECT_FALSE(v->has_k_variant());

  // The other oneof of the type keeps its member.
  v->set_s_text("small");
  v->set_k_bool(true);
  EXPECT_EQ(v->small_case(), Variant::kSText);
  EXPECT_EQ(v->s_text(), "small");

  // A member set from another member's value: the value outlives the
  // clearing of the one it came from.
  v->set_k_bytes(std::string(40, 'b'));
  v->set_k_string(v->k_bytes());
  EXPECT_EQ(v->k_string(), std::string(40, 'b'));
  v->set_k_string(v->k_string());
  EXPECT_EQ(v->k_string(), std::string(40, 'b'));
  v->set_k_bool(true);

  v->clear_k_int32();  // not set: nothing happens
  EXPECT_EQ(v->kind_case(), Variant::kKBool);
  v->clear_k_bool();
  EXPECT_EQ(v->kind_case(), Variant::KIND_NOT_SET);
  v->mutable_k_choice()->set_maybe_text("x");
  v->clear_kind();
  EXPECT_EQ(v->kind_case(), Variant::KIND_NOT_SET);
  v->Clear();
  EXPECT_EQ(v->small_case(), Variant::SMALL_NOT_SET);
  EXPECT_EQ(v->ByteSize(), 0u);
}

// A tvx3 oneof beside an `optional` field and plain fields: each keeps its
// own presence, and zero values of a oneof member are present.
TEST_P(OneofTest, Tvx3MembersArePresentWhenZero) {
  Choice* c = Make<Choice>();
  c->set_v_int32(0);
  c->set_maybe(0);
  c->set_o_double(-0.0);
  EXPECT_TRUE(c->has_v_int32());
  EXPECT_TRUE(c->has_maybe());
  EXPECT_TRUE(c->has_o_double());
  // In number order: maybe (1) = 0, o_double (7) = -0.0, v_int32 (10) = 0.
  const std::string bytes = Bytes(*c);
  EXPECT_EQ(bytes, std::string("\x08\x00\x39\x00\x00\x00\x00\x00\x00\x00\x80\x50\x00", 13));
  Choice* back = Make<Choice>();
  ASSERT_TRUE(back->ParseFromString(bytes));
  EXPECT_EQ(back->value_case(), Choice::kVInt32);
  EXPECT_EQ(back->other_case(), Choice::kODouble);
  EXPECT_TRUE(back->has_maybe());
}

// On the wire the last member read wins; a message member read twice in a
// row merges, and one read after another member starts afresh. A closed
// enum's undeclared number goes to the unknown fields and leaves the oneof.
TEST_P(OneofTest, ParseKeepsTheLastMember) {
  struct Case {
    const char* what;
    std::string bytes;
    Variant::KindCase kind;
    std::string text;  // of the kind member
  };
  const std::string name("\x12\x01n", 3);  // required name = "n"
  const Case cases[] = {
      {"scalar then string", name + std::string("\x18\x05\x52\x02hi", 6), Variant::kKString,
       "k_string: \"hi\""},
      {"string then scalar", name + std::string("\x52\x02hi\x18\x05", 6), Variant::kKInt32,
       "k_int32: 5"},
      {"message twice merges", name + std::string("\x6a\x02\x08\x01\x6a\x02\x12\x00", 8),
       Variant::kKNeeds, "k_needs {\n  id: 1\n  note: \"\"\n}"},
      {"message, other, message", name + std::string("\x6a\x02\x08\x01\x18\x05\x6a\x00", 8),
       Variant::kKNeeds, "k_needs {\n}"},
      {"group", name + std::string("\x73\x78\x02\x74", 4), Variant::kKgroup,
       "KGroup {\n  g_int32: 2\n}"},
      {"undeclared enum", name + std::string("\x18\x05\x60\x09", 4), Variant::kKInt32,
       "k_int32: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant* v = Make<Variant>();
    ASSERT_TRUE(v->ParsePartialFromString(c.bytes));
    EXPECT_EQ(v->kind_case(), c.kind);
    EXPECT_NE(Text(*v).find(c.text), std::string::npos) << Text(*v);
    std::unique_ptr<Message> dynamic(
        factory_.GetPrototype(Variant::default_instance().GetDescriptor())
            ->NewInstance());
    ASSERT_TRUE(dynamic->ParsePartialFromString(c.bytes));
    EXPECT_EQ(Text(*dynamic), Text(*v));
    EXPECT_EQ(Bytes(*dynamic), Bytes(*v));
  }
}

// A set message member of a type with required fields counts for
// IsInitialized; an unset one does not.
TEST_P(OneofTest, InitializedLooksIntoTheSetMember) {
  Variant* v = Make<Variant>();
  v->set_name("n");
  EXPECT_TRUE(v->IsInitialized());
  v->mutable_k_needs();
  EXPECT_FALSE(v->IsInitialized());
  v->mutable_k_needs()->set_id(1);
  EXPECT_TRUE(v->IsInitialized());
  v->mutable_k_variant();  // its own name is missing
  EXPECT_FALSE(v->IsInitialized());
  v->set_k_float(1);
  EXPECT_TRUE(v->IsInitialized());
}

// Merge takes the source's member (merging a sub-message into one of the
// same member, replacing another), copy and swap take everything, and the
// source stays as it was.
TEST_P(OneofTest, MergeCopyAndSwap) {
  Variant* from = Make<Variant>();
  from->set_name("from");
  from->mutable_k_needs()->set_note("note");
  from->set_s_enum(tarvex_oneof2::CLOSED_FAR);
  Variant* to = Make<Variant>();
  to->mutable_k_needs()->set_id(4);
  to->set_s_text("replaced");
  to->MergeFromSame(*from);
  EXPECT_EQ(to->k_needs().id(), 4);
  EXPECT_EQ(to->k_needs().note(), "note");
  EXPECT_EQ(to->small_case(), Variant::kSEnum);
  to->set_k_bytes("bytes");
  to->MergeFromSame(*from);
  EXPECT_EQ(to->kind_case(), Variant::kKNeeds);
  EXPECT_EQ(to->k_needs().id(), 0);

  Variant* copy = Make<Variant>();
  copy->set_k_string("old");
  copy->CopyFrom(*from);
  EXPECT_EQ(Bytes(*copy), Bytes(*from));
  const Variant constructed(*from);
  EXPECT_EQ(Bytes(constructed), Bytes(*from));

  Variant* other = Make<Variant>();
  other->mutable_k_choice()->set_v_string("choice");
  const std::string from_bytes = Bytes(*from);
  const std::string other_bytes = Bytes(*other);
  from->SwapContents(other);
  EXPECT_EQ(Bytes(*from), other_bytes);
  EXPECT_EQ(Bytes(*other), from_bytes);
  from->GetReflection()->Swap(from, other);
  EXPECT_EQ(Bytes(*from), from_bytes);
  EXPECT_EQ(Bytes(*other), other_bytes);
  // Between the heap and an arena the swap copies.
  Variant heap;
  heap.set_k_string("heap");
  other->GetReflection()->Swap(other, &heap);
  EXPECT_EQ(other->k_string(), "heap");
  EXPECT_EQ(heap.k_choice().v_string(), "choice");
}

// A message merged or copied from a message it holds: its oneof member, a
// descendant of that member, or one inside an extension. The merge leaves
// what the bytes of both would parse to and the copy what the source held,
// generated and dynamic alike, whatever member replaces the one that held
// the source (on the heap a merge that frees it first, or a copy that
// clears it first, read freed memory).
TEST_P(OneofTest, MergeAndCopyFromAHeldMessage) {
  using tarvex_oneof2::Holder;
  const std::string long_text(40, 's');
  // The inner message's kind member, which replaces the outer one's.
  const std::vector<std::pair<const char*, std::function<void(Variant*)>>> kinds = {
      {"string", [&](Variant* v) { v->set_k_string(long_text); }},
      {"int32", [](Variant* v) { v->set_k_int32(3); }},
      {"message", [](Variant* v) { v->mutable_k_needs()->set_id(4); }},
      {"group", [](Variant* v) { v->mutable_kgroup()->set_g_string("group"); }},
      {"variant", [&](Variant* v) { v->mutable_k_variant()->set_k_bytes(long_text); }},
  };
  // Where the source lies: the path of fields from the outer message.
  const std::vector<std::pair<const char*, std::vector<std::string>>> sources = {
      {"member", {"k_variant"}},
      {"descendant", {"k_variant", "k_variant"}},
      {"extension", {"tarvex_oneof2.Holder.ext_holder", "one"}},
  };
  for (const auto& [kind_name, set_kind] : kinds) {
    // The source: inner { name, numbers, s_enum, ext_int32, ext_needs, kind }.
    Variant inner;
    inner.set_name("inner");
    inner.add_numbers(2);
    inner.set_s_enum(tarvex_oneof2::CLOSED_FAR);
    inner.SetExtension(tarvex_oneof2::ext_int32, 5);
    inner.MutableExtension(tarvex_oneof2::ext_needs)->set_note(long_text);
    set_kind(&inner);
    for (const auto& [source_name, path] : sources) {
      for (const bool dynamic : {false, true}) {
        for (const bool copy : {false, true}) {
          SCOPED_TRACE(std::string(kind_name) + " " + source_name + (dynamic ? " dynamic" : " generated") +
                       (copy ? " copy" : " merge"));
          const Descriptor* type = Variant::default_instance().GetDescriptor();
          Arena* arena = GetParam() ? &arena_ : nullptr;
          // outer { name, numbers, s_text, k_variant, ext_holder { one } }, where
          // the source lies at `path`.
          Variant outer;
          outer.set_name("outer");
          outer.add_numbers(1);
          outer.set_s_text(long_text);
          if (path.size() == 2 && path[1] == "k_variant") {
            outer.mutable_k_variant()->set_name("mid");
            *outer.mutable_k_variant()->mutable_k_variant() = inner;
          } else {
            *outer.mutable_k_variant() = inner;
          }
          *outer.MutableExtension(Holder::ext_holder)->mutable_one() = inner;
          const std::string outer_bytes = Bytes(outer);
          const Message* prototype =
              dynamic ? factory_.GetPrototype(type) : &Variant::default_instance();
          Message* m = prototype->NewInstanceOnArena(arena);
          std::unique_ptr<Message> owned(arena == nullptr ? m : nullptr);
          ASSERT_TRUE(m->ParsePartialFromString(outer_bytes));
          // The source reached through reflection, as a generic caller does.
          Message* source = m;
          for (const std::string& name : path) {
            const FieldDescriptor* field = source->GetDescriptor()->FindFieldByName(name);
            if (field == nullptr) field = type->file()->pool()->FindExtensionByName(name);
            ASSERT_NE(field, nullptr) << name;
            source = source->GetReflection()->MutableMessage(source, field);
          }
          const std::string source_bytes = Bytes(*source);
          if (copy) {
            m->CopyFrom(*source);
            EXPECT_EQ(Bytes(*m), source_bytes);
          } else {
            std::unique_ptr<Message> expected(prototype->NewInstance());
            ASSERT_TRUE(expected->ParsePartialFromString(outer_bytes + source_bytes));
            m->MergeFromMessage(*source);
            EXPECT_EQ(Text(*m), Text(*expected));
          }
        }
      }
    }
  }
}

// Handing a message member, through reflection, the sub-message it already
// holds keeps it: a oneof member as a plain field and an extension do.
TEST_P(OneofTest, SetAllocatedTheHeldMessageKeepsIt) {
  for (const bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "generated");
    const Descriptor* type = Variant::default_instance().GetDescriptor();
    Arena* arena = GetParam() ? &arena_ : nullptr;
    Message* m = (dynamic ? factory_.GetPrototype(type) : &Variant::default_instance())
                     ->NewInstanceOnArena(arena);
    std::unique_ptr<Message> owned(arena == nullptr ? m : nullptr);
    const auto* reflection = m->GetReflection();
    for (const char* name : {"k_needs", "needs", "k_variant"}) {
      SCOPED_TRACE(name);
      const FieldDescriptor* field = type->FindFieldByName(name);
      Message* held = reflection->MutableMessage(m, field);
      const FieldDescriptor* inner = held->GetDescriptor()->FindFieldByName("name");
      if (inner == nullptr) inner = held->GetDescriptor()->FindFieldByName("note");
      held->GetReflection()->SetString(held, inner, std::string(40, 'h'));
      reflection->SetAllocatedMessage(m, held, field);
      EXPECT_EQ(&reflection->GetMessage(*m, field), held);
      EXPECT_TRUE(reflection->HasField(*m, field));
      EXPECT_EQ(held->GetReflection()->GetString(*held, inner), std::string(40, 'h'));
      reflection->UnsafeArenaSetAllocatedMessage(m, held, field);
      EXPECT_EQ(&reflection->GetMessage(*m, field), held);
    }
    const FieldDescriptor* ext = type->file()->pool()->FindExtensionByName("tarvex_oneof2.ext_needs");
    Message* held = reflection->MutableMessage(m, ext);
    reflection->SetAllocatedMessage(m, held, ext);
    EXPECT_EQ(&reflection->GetMessage(*m, ext), held);
  }
}

// Reflection reaches the generated storage through the layout words: it
// sees the member the accessors set, and what it sets the accessors read.
TEST_P(OneofTest, ReflectionSharesTheCaseWord) {
  Choice* c = Make<Choice>();
  const Descriptor* type = c->GetDescriptor();
  const auto* reflection = c->GetReflection();
  c->set_v_string("s");
  EXPECT_EQ(reflection->ActiveOneofField(*c, type->FindOneofByName("value")),
            type->FindFieldByName("v_string"));
  EXPECT_EQ(reflection->GetString(*c, type->FindFieldByName("v_string")), "s");
  reflection->SetString(c, type->FindFieldByName("o_text"), "t");
  EXPECT_EQ(c->o_text(), "t");
  Message* leaf = reflection->MutableMessage(c, type->FindFieldByName("v_leaf"));
  leaf->GetReflection()->SetInt32(leaf, leaf->GetDescriptor()->FindFieldByName("number"), 9);
  EXPECT_EQ(c->value_case(), Choice::kVLeaf);
  EXPECT_EQ(c->v_leaf().number(), 9);
  reflection->ClearOneof(c, type->FindOneofByName("other"));
  EXPECT_EQ(c->other_case(), Choice::OTHER_NOT_SET);
  // `maybe`'s synthetic oneof is its has-bit, beside the declared ones.
  c->set_maybe(0);
  EXPECT_EQ(reflection->ActiveOneofField(*c, type->FindFieldByName("maybe")->containing_oneof()),
            type->FindFieldByName("maybe"));
  EXPECT_EQ(c->value_case(), Choice::kVLeaf);
}

// Random fills, through reflection, of generated messages and of dynamic
// messages of the same descriptors: each kind parses the other's bytes to
// the same bytes and text, reads the other's text back, and copies and
// clears alike.
TEST_P(OneofTest, AgreesWithDynamicMessages) {
  const Message* const prototypes[] = {
      &Leaf::default_instance(), &Choice::default_instance(), &Variant::default_instance(),
      &tarvex_oneof2::Holder::default_instance(),
      &tarvex_oneof_table::Inner::default_instance(),
      &tarvex_oneof_table::Outer::default_instance(),
      &tarvex_oneof_compact::Wide::default_instance()};
  for (const Message* prototype : prototypes) {
    const Descriptor* type = prototype->GetDescriptor();
    const Message* dynamic_prototype = factory_.GetPrototype(type);
    for (uint64_t seed = 0; seed < 40; ++seed) {
      SCOPED_TRACE(type->full_name() + " seed " + std::to_string(seed));
      Arena* arena = GetParam() ? &arena_ : nullptr;
      Message* generated = prototype->NewInstanceOnArena(arena);
      Message* dynamic = dynamic_prototype->NewInstanceOnArena(arena);
      std::unique_ptr<Message> heap_generated(arena == nullptr ? generated : nullptr);
      std::unique_ptr<Message> heap_dynamic(arena == nullptr ? dynamic : nullptr);
      const int percent = 20 + static_cast<int>(seed % 5) * 15;
      tarvex_fuzz::SeedRandom fill_generated(seed);
      tarvex_fuzz::FillRandomly(generated, &fill_generated, percent, 3);
      tarvex_fuzz::SeedRandom fill_dynamic(seed + 1000);
      tarvex_fuzz::FillRandomly(dynamic, &fill_dynamic, percent, 3);
      for (Message* filled : {generated, dynamic}) {
        const std::string bytes = Bytes(*filled);
        const std::string text = Text(*filled);
        EXPECT_EQ(filled->ByteSize(), bytes.size());
        std::vector<bool> text_read;
        for (const Message* kind : {prototype, dynamic_prototype}) {
          std::unique_ptr<Message> parsed(kind->NewInstance());
          ASSERT_TRUE(parsed->ParsePartialFromString(bytes));
          EXPECT_EQ(Bytes(*parsed), bytes);
          EXPECT_EQ(Text(*parsed), text);
          EXPECT_EQ(parsed->IsInitialized(), filled->IsInitialized());
          // Text holds no unknown fields' numbers it could read back.
          std::unique_ptr<Message> read(kind->NewInstance());
          TextFormat::Parser parser;
          parser.AllowPartialMessage(true);
          text_read.push_back(parser.ParseText(text, read.get()));
          if (text_read.back()) {
            EXPECT_EQ(Text(*read), text);
          }
          // Merging into a message that holds other members, then copying.
          std::unique_ptr<Message> merged(kind->NewInstance());
          tarvex_fuzz::SeedRandom fill_merged(seed + 2000);
          tarvex_fuzz::FillRandomly(merged.get(), &fill_merged, percent, 2);
          std::unique_ptr<Message> expected(merged->NewInstance());
          ASSERT_TRUE(expected->ParsePartialFromString(Bytes(*merged) + bytes));
          merged->MergeFromMessage(*filled);
          EXPECT_EQ(Text(*merged), Text(*expected));
          merged->CopyFrom(*filled);
          EXPECT_EQ(Bytes(*merged), bytes);
          merged->Clear();
          EXPECT_EQ(Bytes(*merged), "");
        }
        EXPECT_EQ(text_read[0], text_read[1]);
      }
    }
  }
}

}  // namespace
