// Random values through reflection, for the differential seeds.
#include "tests/fuzz/reflective_fill.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/reflection.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::EnumDescriptor;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FileDescriptor;
using veltra::tarvex::Message;
using veltra::tarvex::Reflection;

// Fills a message with seeded random values by walking its descriptor. FillRandomly chooses which
// fields to set, SetOne turns each choice into a reflection call for the field's C++ type, and the
// Pick functions supply the values. Submessages lead from SetOne back to FillRandomly with one
// level less to go. All draws come from the one SeedRandom passed down, so adding, dropping or
// reordering a draw changes the values that follow it for the same seed.
template <typename T>
T Pick(SeedRandom* random, std::vector<T> edges) {
  if (random->Chance(30)) return static_cast<T>(random->Next());
  return edges[random->Below(edges.size())];
}

template <typename T>
T PickInteger(SeedRandom* random) {
  using limits = std::numeric_limits<T>;
  // 127 and 128 are the last one-byte and the first two-byte varint. For unsigned types -1 equals
  // max and min equals 0, so each of these two takes two of the seven places.
  return Pick<T>(random, {T{0}, T{1}, static_cast<T>(-1), T{127}, T{128}, limits::min(),
                          limits::max()});
}

template <typename T>
T PickFloating(SeedRandom* random) {
  using limits = std::numeric_limits<T>;
  // Negative zero compares equal to zero and differs only in its sign bit, so it needs its own
  // entry.
  const std::vector<T> edges = {T{0},
                                -T{0},
                                T{1.5},
                                T{-2.25},
                                limits::infinity(),
                                -limits::infinity(),
                                limits::quiet_NaN(),
                                limits::denorm_min(),
                                -limits::denorm_min(),
                                limits::max(),
                                limits::lowest()};
  if (random->Chance(20)) {
    // A random bit pattern: other NaNs, subnormals.
    T value;
    const uint64_t bits = random->Next();
    // Copying the bytes keeps the pattern, where a cast would convert the number; a float takes
    // four of the eight bytes.
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
  return edges[random->Below(edges.size())];
}

int PickEnum(const EnumDescriptor* type, bool open, SeedRandom* random) {
  // Only an open enum gets these two, each in about one draw of ten; a closed one always gets a
  // declared number.
  if (open && random->Chance(20)) return random->Chance(50) ? 77 : -5;
  // Draws an index and then takes its number, as enum numbers need not be consecutive.
  return type->value(static_cast<int>(random->Below(type->value_count())))->number();
}

std::string PickString(bool bytes, SeedRandom* random) {
  static const char* const kTexts[] = {"", "a", "h\xc3\xa9llo", "\xe2\x82\xac uro"};
  // The explicit length keeps the leading NUL from ending the string. 0xff never occurs in UTF-8,
  // so this value is kept to bytes fields.
  if (bytes && random->Chance(30)) return std::string("\0\xff\x80", 3);
  // A string field comes out empty in about 16% of draws: 60% times one in four here, plus 40%
  // times one in forty below.
  if (random->Chance(60)) return kTexts[random->Below(4)];
  std::string text(random->Below(40), 'x');
  for (char& c : text) c = static_cast<char>('a' + random->Below(26));
  return text;
}

bool IsTvx3(const FieldDescriptor* field) {
  return field->file()->syntax() == FileDescriptor::SYNTAX_TVX3;
}

// One value of `field`, set or added.
void SetOne(Message* message, const FieldDescriptor* field, SeedRandom* random, int percent,
            int depth) {
  const Reflection* reflection = message->GetReflection();
  // Repeated fields append, so several calls build up a list; a singular field takes the value in
  // place.
  const bool add = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const int32_t value = PickInteger<int32_t>(random);
      add ? reflection->AddInt32(message, field, value) : reflection->SetInt32(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      const int64_t value = PickInteger<int64_t>(random);
      add ? reflection->AddInt64(message, field, value) : reflection->SetInt64(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const uint32_t value = PickInteger<uint32_t>(random);
      add ? reflection->AddUInt32(message, field, value)
          : reflection->SetUInt32(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const uint64_t value = PickInteger<uint64_t>(random);
      add ? reflection->AddUInt64(message, field, value)
          : reflection->SetUInt64(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const float value = PickFloating<float>(random);
      add ? reflection->AddFloat(message, field, value) : reflection->SetFloat(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const double value = PickFloating<double>(random);
      add ? reflection->AddDouble(message, field, value)
          : reflection->SetDouble(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      const bool value = random->Chance(50);
      add ? reflection->AddBool(message, field, value) : reflection->SetBool(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Both must hold: the reflection belongs to the message, while the syntax is that of the
      // field's own file.
      const int value = PickEnum(field->enum_type(), reflection->AcceptsUnknownEnumValues() &&
                                                         IsTvx3(field), random);
      add ? reflection->AddEnumValue(message, field, value)
          : reflection->SetEnumValue(message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string value = PickString(field->type() == FieldDescriptor::TYPE_BYTES, random);
      add ? reflection->AddString(message, field, std::move(value))
          : reflection->SetString(message, field, std::move(value));
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      // The submessage is created even at depth 0, where it stays present but empty. This ends
      // recursive types: from depth 2, two levels below the top are filled and the third is left
      // empty.
      Message* sub = add ? reflection->AddMessage(message, field)
                         : reflection->MutableMessage(message, field);
      if (depth > 0) FillRandomly(sub, random, percent, depth - 1);
      break;
    }
  }
}

}  // namespace

void FillRandomly(Message* message, SeedRandom* random, int percent, int depth) {
  const Descriptor* type = message->GetDescriptor();
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < type->field_count(); ++i) fields.push_back(type->field(i));
  // Extensions join the same list, so they are drawn and set just like declared fields.
  type->file()->pool()->FindAllExtensions(type, &fields);
  for (const FieldDescriptor* field : fields) {
    // A percent of 0 sets nothing and 100 sets every field.
    if (!random->Chance(percent)) continue;
    const int count = field->is_repeated() ? 1 + static_cast<int>(random->Below(3)) : 1;
    for (int i = 0; i < count; ++i) SetOne(message, field, random, percent, depth);
  }
  // Of a declared oneof's members the one set last stays, which the loop
  // above makes nearly always one of the last declared: each oneof then
  // takes a member picked evenly, as often as the loop sets a field.
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    const veltra::tarvex::OneofDescriptor* oneof = type->oneof_decl(i);
    if (Reflection::IsSyntheticOneof(oneof) || !random->Chance(percent)) continue;
    // With three singular members at percent 50, the loop above leaves the first one standing in
    // 12.5% of messages; this second pick raises that to about 23%.
    SetOne(message, oneof->field(static_cast<int>(random->Below(oneof->field_count()))), random,
           percent, depth);
  }
}

}  // namespace tarvex_fuzz
