// Clear of the generated classes of a large schema, whose strings and
// sub-messages of one class are cleared by one loop over their set has-bits,
// reaching each member by its has-bit: whichever of a run's fields are set
// (with fields of another kind, default or class between them, and in a
// second has-bit word), the cleared message reads as a new one, keeps its
// strings' and sub-messages' objects, and does so again when reused, on the
// heap and on an arena, in tvx2 and tvx3.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tarvex/compact_clear_test_messages.tvx.h"
#include "tests/tarvex/compact_clear_test_tvx3_messages.tvx.h"
#include "tests/tarvex/non_default_value.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

// Gives a singular field a value other than its default: a string one past
// the inline buffer, so that its text lives apart from the string, and a
// sub-message a field and an unknown field, so that clearing it shows.
void SetNonDefault(Message* message, const FieldDescriptor* field) {
  if (testing::SetScalarToNonDefault(message, field)) return;
  const Reflection* r = message->GetReflection();
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
    r->SetString(message, field, field->default_value_string() + std::string(40, 'v'));
    return;
  }
  Message* sub = r->MutableMessage(message, field);
  SetNonDefault(sub, sub->GetDescriptor()->field(0));
  sub->GetReflection()->UnknownFieldsForWrite(sub)->AppendVarint(536870911, 1);
}

// `cleared` reads as `fresh` field by field (presence and value) and as
// bytes.
void ExpectReadsAsNew(const Message& cleared, const Message& fresh) {
  const Descriptor* type = cleared.GetDescriptor();
  const Reflection* r = cleared.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    SCOPED_TRACE(field->name());
    if (field->is_repeated()) {
      EXPECT_EQ(r->FieldSize(cleared, field), 0);
      continue;
    }
    EXPECT_EQ(r->HasField(cleared, field), r->HasField(fresh, field));
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: EXPECT_EQ(r->GetInt32(cleared, field), r->GetInt32(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_INT64: EXPECT_EQ(r->GetInt64(cleared, field), r->GetInt64(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_UINT32: EXPECT_EQ(r->GetUInt32(cleared, field), r->GetUInt32(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_UINT64: EXPECT_EQ(r->GetUInt64(cleared, field), r->GetUInt64(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_DOUBLE: EXPECT_EQ(r->GetDouble(cleared, field), r->GetDouble(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_FLOAT: EXPECT_EQ(r->GetFloat(cleared, field), r->GetFloat(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_BOOL: EXPECT_EQ(r->GetBool(cleared, field), r->GetBool(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_ENUM: break;
      case FieldDescriptor::CPPTYPE_STRING: EXPECT_EQ(r->GetString(cleared, field), r->GetString(fresh, field)); break;
      case FieldDescriptor::CPPTYPE_MESSAGE: break;  // checked by the caller
    }
  }
  EXPECT_EQ(cleared.ByteSize(), fresh.ByteSize());
  std::string cleared_bytes = "unset", fresh_bytes;
  ASSERT_TRUE(cleared.SerializeToString(&cleared_bytes));
  ASSERT_TRUE(fresh.SerializeToString(&fresh_bytes));
  EXPECT_EQ(cleared_bytes, fresh_bytes);
}

// The subsets of `fields` a round sets: all of them for a short list, else
// each field alone, neighbours in pairs, every other field, all, and random
// subsets (fixed seed).
std::vector<std::vector<const FieldDescriptor*>> Rounds(
    const std::vector<const FieldDescriptor*>& fields) {
  std::vector<std::vector<const FieldDescriptor*>> rounds;
  const size_t n = fields.size();
  if (n <= 12) {
    for (uint32_t set = 0; set < (1u << n); ++set) {
      rounds.emplace_back();
      for (size_t i = 0; i < n; ++i) {
        if (set & (1u << i)) rounds.back().push_back(fields[i]);
      }
    }
    return rounds;
  }
  for (size_t i = 0; i < n; ++i) rounds.push_back({fields[i]});
  for (size_t i = 0; i + 1 < n; ++i) rounds.push_back({fields[i], fields[i + 1]});
  rounds.emplace_back();
  rounds.emplace_back();
  for (size_t i = 0; i < n; ++i) rounds[rounds.size() - 1 - i % 2].push_back(fields[i]);
  rounds.push_back(fields);
  std::mt19937 random(66);
  for (int k = 0; k < 200; ++k) {
    rounds.emplace_back();
    for (const FieldDescriptor* field : fields) {
      if (random() % 3 == 0) rounds.back().push_back(field);
    }
  }
  return rounds;
}

struct TypeCase {
  const char* name;
  std::function<Message*(Arena*)> create;  // on the heap when the arena is null
};

template <typename T>
TypeCase Case(const char* name) {
  return {name, [](Arena* arena) -> Message* { return Arena::CreateMaybeMessage<T>(arena); }};
}

const TypeCase kTypes[] = {
    Case<::tarvex_clear_runs::Runs>("tvx2 runs with other fields between"),
    Case<::tarvex_clear_runs::Wide>("tvx2 runs in two has-bit words"),
    Case<::tarvex_clear_runs3::Runs>("tvx3 runs of optional fields"),
    Case<::tarvex_clear_runs3::Mixed>("tvx3 fields without presence between"),
};

TEST(CompactClear, EveryCombinationOfARunReadsAsANewMessageAndKeepsItsObjects) {
  for (const TypeCase& c : kTypes) {
    for (const bool on_arena : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on_arena ? " on an arena" : " on the heap"));
      Arena arena;
      Arena* const owner = on_arena ? &arena : nullptr;
      Message* const message = c.create(owner);
      std::unique_ptr<Message> heap_owned(on_arena ? nullptr : message);
      std::unique_ptr<Message> fresh(c.create(nullptr));
      const Descriptor* type = message->GetDescriptor();
      const Reflection* r = message->GetReflection();
      // The loops' kinds, and the type's first scalar beside them.
      std::vector<const FieldDescriptor*> fields;
      const FieldDescriptor* scalar = nullptr;
      for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        if (field->is_repeated()) continue;
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING ||
            field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
          fields.push_back(field);
        } else if (scalar == nullptr) {
          scalar = field;
        }
      }
      if (scalar != nullptr) fields.push_back(scalar);
      // The same message all through, as a reused one is.
      for (const auto& round : Rounds(fields)) {
        std::vector<const void*> objects;
        for (const FieldDescriptor* field : round) {
          SetNonDefault(message, field);
          if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            objects.push_back(&r->GetMessage(*message, field));
          } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            std::string scratch;
            objects.push_back(&r->GetStringReference(*message, field, &scratch));
          } else {
            objects.push_back(nullptr);
          }
        }
        message->Clear();
        ExpectReadsAsNew(*message, *fresh);
        for (size_t i = 0; i < round.size(); ++i) {
          const FieldDescriptor* field = round[i];
          SCOPED_TRACE(field->name());
          if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // Kept and cleared: its field and unknown field are gone. A
            // tvx3 field without `optional` drops its sub-message instead.
            const Message& sub = r->GetMessage(*message, field);
            const bool kept = type->file()->syntax() == FileDescriptor::SYNTAX_TVX2 ||
                              field->tvx3_optional();
            EXPECT_EQ(&sub == objects[i], kept);
            EXPECT_EQ(sub.ByteSize(), 0u);
            EXPECT_EQ(sub.GetReflection()->UnknownFieldsOrEmpty(sub).field_count(), 0);
          } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
                     field->default_value_string().empty()) {
            std::string scratch;
            EXPECT_EQ(&r->GetStringReference(*message, field, &scratch), objects[i]);
          }
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
