// Clear and IsInitialized of the large generated classes of datasets 3 and
// 4, field by field through reflection: their singular fields span several
// has-bit words and mix strings, sub-messages, zero-default and non-zero
// default scalars, so every grouping of has-bit tests the generator prints is
// exercised.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "tests/tarvex/non_default_value.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace {

using ::veltra::tarvex::Descriptor;
using ::veltra::tarvex::FieldDescriptor;
using ::veltra::tarvex::Message;
using ::veltra::tarvex::Reflection;
namespace m3 = ::benchmarks::veltra_message3;
namespace m4 = ::benchmarks::veltra_message4;

// The types under test, each with more than 32 singular fields or a
// sub-message check in more than one has-bit word.
std::vector<const Message*> LargeTypes() {
  return {&m3::VeltraMessage3::default_instance(), &m3::Message36876::default_instance(),
          &m3::Message10155::default_instance(),   &m3::Message16945::default_instance(),
          &m4::VeltraMessage4::default_instance(), &m4::Message8572::default_instance(),
          &m4::Message176::default_instance(),     &m4::Message12870::default_instance()};
}

// Gives a singular field a value other than its default (a sub-message is
// only made present).
void SetNonDefault(Message* message, const FieldDescriptor* field) {
  if (::veltra::tarvex::testing::SetScalarToNonDefault(message, field)) return;
  const Reflection* r = message->GetReflection();
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
    r->SetString(message, field, field->default_value_string() + "set");
  } else {
    r->MutableMessage(message, field);
  }
}

void ExpectDefault(const Message& message, const FieldDescriptor* field) {
  const Reflection* r = message.GetReflection();
  SCOPED_TRACE(field->number());
  EXPECT_FALSE(r->HasField(message, field));
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: EXPECT_EQ(r->GetInt32(message, field), field->default_value_int32()); break;
    case FieldDescriptor::CPPTYPE_INT64: EXPECT_EQ(r->GetInt64(message, field), field->default_value_int64()); break;
    case FieldDescriptor::CPPTYPE_UINT32: EXPECT_EQ(r->GetUInt32(message, field), field->default_value_uint32()); break;
    case FieldDescriptor::CPPTYPE_UINT64: EXPECT_EQ(r->GetUInt64(message, field), field->default_value_uint64()); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: EXPECT_EQ(r->GetDouble(message, field), field->default_value_double()); break;
    case FieldDescriptor::CPPTYPE_FLOAT: EXPECT_EQ(r->GetFloat(message, field), field->default_value_float()); break;
    case FieldDescriptor::CPPTYPE_BOOL: EXPECT_EQ(r->GetBool(message, field), field->default_value_bool()); break;
    case FieldDescriptor::CPPTYPE_ENUM: EXPECT_EQ(r->GetEnumValue(message, field), field->default_enum_value()->number()); break;
    case FieldDescriptor::CPPTYPE_STRING: EXPECT_EQ(r->GetString(message, field), field->default_value_string()); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
}

TEST(GeneratedClear, EverySingularFieldReturnsToItsDefaultAndSubMessagesStay) {
  for (const Message* prototype : LargeTypes()) {
    SCOPED_TRACE(prototype->GetDescriptor()->full_name());
    std::unique_ptr<Message> message(static_cast<Message*>(prototype->NewInstance()));
    const Descriptor* type = message->GetDescriptor();
    const Reflection* r = message->GetReflection();
    // One field at a time, so a field cleared only because a neighbour in its
    // group was set does not hide a missed test; then all at once.
    std::vector<std::vector<const FieldDescriptor*>> rounds;
    std::vector<const FieldDescriptor*> all;
    for (int i = 0; i < type->field_count(); ++i) {
      if (type->field(i)->is_repeated()) continue;
      rounds.push_back({type->field(i)});
      all.push_back(type->field(i));
    }
    rounds.push_back(all);
    for (const auto& round : rounds) {
      std::vector<const Message*> kept;
      for (const FieldDescriptor* field : round) {
        SetNonDefault(message.get(), field);
        ASSERT_TRUE(r->HasField(*message, field)) << field->number();
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
          kept.push_back(&r->GetMessage(*message, field));
        }
      }
      message->Clear();
      EXPECT_EQ(message->ByteSize(), 0u);
      for (const FieldDescriptor* field : all) ExpectDefault(*message, field);
      // Cleared sub-messages stay allocated for the next parse.
      size_t k = 0;
      for (const FieldDescriptor* field : round) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        EXPECT_EQ(r->MutableMessage(message.get(), field), kept[k++]) << field->number();
        r->ClearField(message.get(), field);
      }
    }
  }
}

// Strings and sub-messages are cleared in place whichever of their
// neighbours are present (a chunk of them is cleared by a loop over its set
// has-bits): a string keeps its object, emptied, and a sub-message keeps
// its object, its unknown fields emptied. Rounds of every field, every
// other field and one field alone give the loop runs with and without gaps.
TEST(GeneratedClear, StringsAndSubMessagesAreClearedInPlaceWhicheverArePresent) {
  const std::string long_text(40, 'v');  // past the inline buffer
  for (const Message* prototype : LargeTypes()) {
    SCOPED_TRACE(prototype->GetDescriptor()->full_name());
    std::unique_ptr<Message> message(static_cast<Message*>(prototype->NewInstance()));
    const Descriptor* type = message->GetDescriptor();
    const Reflection* r = message->GetReflection();
    std::vector<const FieldDescriptor*> fields;
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (!field->is_repeated() && (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING ||
                                    field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)) {
        fields.push_back(field);
      }
    }
    std::vector<std::vector<const FieldDescriptor*>> rounds(3);
    for (size_t i = 0; i < fields.size(); ++i) {
      rounds[0].push_back(fields[i]);
      rounds[1 + i % 2].push_back(fields[i]);
    }
    if (!fields.empty()) rounds.push_back({fields.back()});
    for (const auto& round : rounds) {
      std::vector<const void*> objects;
      for (const FieldDescriptor* field : round) {
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
          r->SetString(message.get(), field, long_text);
          std::string scratch;
          objects.push_back(&r->GetStringReference(*message, field, &scratch));
        } else {
          Message* sub = r->MutableMessage(message.get(), field);
          sub->GetReflection()->UnknownFieldsForWrite(sub)->AppendVarint(536870911, 1);
          objects.push_back(sub);
        }
      }
      message->Clear();
      EXPECT_EQ(message->ByteSize(), 0u);
      for (size_t i = 0; i < round.size(); ++i) {
        const FieldDescriptor* field = round[i];
        SCOPED_TRACE(field->number());
        EXPECT_FALSE(r->HasField(*message, field));
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
          std::string scratch;
          const std::string& value = r->GetStringReference(*message, field, &scratch);
          EXPECT_EQ(value, field->default_value_string());
          if (field->default_value_string().empty()) {
            EXPECT_EQ(&value, objects[i]);
          }
        } else {
          Message* sub = r->MutableMessage(message.get(), field);
          EXPECT_EQ(sub, objects[i]);
          EXPECT_EQ(sub->GetReflection()->UnknownFieldsOrEmpty(*sub).field_count(), 0);
          r->ClearField(message.get(), field);
        }
      }
    }
  }
}

// Sets every required field, recursively into required sub-messages.
void Complete(Message* message) {
  const Descriptor* type = message->GetDescriptor();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (!field->is_required()) continue;
    SetNonDefault(message, field);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      Complete(message->GetReflection()->MutableMessage(message, field));
    }
  }
}

bool HasRequiredFields(const Descriptor* type) {
  for (int i = 0; i < type->field_count(); ++i) {
    if (type->field(i)->is_required()) return true;
  }
  return false;
}

// A singular sub-message missing a required field makes its parent
// uninitialized, wherever its has-bit lies; completing it makes the parent
// initialized again.
TEST(GeneratedIsInitialized, EverySingularSubMessageIsChecked) {
  int checked = 0;
  for (const Message* prototype : LargeTypes()) {
    const Descriptor* type = prototype->GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE ||
          !HasRequiredFields(field->message_type())) {
        continue;
      }
      SCOPED_TRACE(type->full_name() + " " + std::to_string(field->number()));
      std::unique_ptr<Message> message(static_cast<Message*>(prototype->NewInstance()));
      Complete(message.get());
      ASSERT_TRUE(message->IsInitialized());
      Message* sub = message->GetReflection()->MutableMessage(message.get(), field);
      EXPECT_FALSE(message->IsInitialized());
      Complete(sub);
      EXPECT_TRUE(message->IsInitialized());
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
