#include "tools/tvxgen/layout.h"

#include <algorithm>

namespace tvxgen {

namespace {

enum Family {
  kRepeated = 0,
  kStrings = 1,
  kMessages = 2,
  kZeroScalars = 3,
  kOtherScalars = 4,
  kFamilyCount = 5,
};

Family FamilyOf(const Field& field) {
  if (field.is_repeated()) return kRepeated;
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kBytes:
      return kStrings;
    case FieldType::kMessage:
    case FieldType::kGroup:
      return kMessages;
    default:
      return field.default_is_zero ? kZeroScalars : kOtherScalars;
  }
}

// Storage size class of a field: 1, 4 or 8 bytes.
int AlignmentOf(const Field& field) {
  if (field.is_repeated()) return 8;
  switch (field.type) {
    case FieldType::kBool:
      return 1;
    case FieldType::kInt32:
    case FieldType::kUint32:
    case FieldType::kEnum:
    case FieldType::kFloat:
    case FieldType::kFixed32:
    case FieldType::kSint32:
    case FieldType::kSfixed32:
      return 4;
    default:
      return 8;
  }
}

// Fields stored together, with the location that orders them.
struct Unit {
  std::vector<const Field*> fields;
  double location = 0;
};

double MeanNumber(const std::vector<const Field*>& fields) {
  double sum = 0;
  for (const Field* f : fields) sum += static_cast<double>(f->number);
  return fields.empty() ? 0 : sum / static_cast<double>(fields.size());
}

bool ByLocation(const Unit& a, const Unit& b) { return a.location < b.location; }

// Orders the fields of one family (given in declaration order).
std::vector<const Field*> OrderFamily(const std::vector<const Field*>& fields, Family family,
                                      size_t field_count) {
  std::vector<Unit> four_byte;
  std::vector<const Field*> bools;
  std::vector<Unit> eight_byte;
  for (const Field* field : fields) {
    switch (AlignmentOf(*field)) {
      case 1: bools.push_back(field); break;
      case 4: four_byte.push_back(Unit{{field}, static_cast<double>(field->number)}); break;
      default: eight_byte.push_back(Unit{{field}, static_cast<double>(field->number)}); break;
    }
  }
  // Bools in groups of four, in declaration order, join the 4-byte units.
  for (size_t i = 0; i < bools.size(); i += 4) {
    Unit group;
    for (size_t j = i; j < bools.size() && j < i + 4; ++j) group.fields.push_back(bools[j]);
    group.location = MeanNumber(group.fields);
    four_byte.push_back(std::move(group));
  }
  std::stable_sort(four_byte.begin(), four_byte.end(), ByLocation);
  // Pairs of 4-byte units fill 8 bytes; an odd unit out goes to the end of
  // the zero run (or the front of the non-zero family).
  std::vector<Unit> units = std::move(eight_byte);
  for (size_t i = 0; i < four_byte.size(); i += 2) {
    Unit pair = four_byte[i];
    if (i + 1 < four_byte.size()) {
      const Unit& second = four_byte[i + 1];
      pair.fields.insert(pair.fields.end(), second.fields.begin(), second.fields.end());
      pair.location = MeanNumber(pair.fields);
    } else {
      pair.location = family == kOtherScalars ? -1.0 : static_cast<double>(field_count + 1);
    }
    units.push_back(std::move(pair));
  }
  std::stable_sort(units.begin(), units.end(), ByLocation);
  std::vector<const Field*> order;
  for (const Unit& unit : units) order.insert(order.end(), unit.fields.begin(), unit.fields.end());
  return order;
}

}  // namespace

bool TakesHasBit(const File& file, const Field& field) {
  return !field.is_repeated() && !InDeclaredOneof(field) &&
         (file.syntax == Syntax::kTvx2 || field.tvx3_optional);
}

MessageLayout ComputeLayout(const Message& message) {
  MessageLayout layout;
  layout.message = &message;
  std::vector<const Field*> families[kFamilyCount];
  for (const Field& field : message.fields) {
    if (field.is_map) {
      layout.maps.push_back(&field);
      continue;
    }
    if (!InDeclaredOneof(field)) families[FamilyOf(field)].push_back(&field);
  }
  for (int family = 0; family < kFamilyCount; ++family) {
    std::vector<const Field*> part =
        OrderFamily(families[family], static_cast<Family>(family), message.fields.size());
    layout.order.insert(layout.order.end(), part.begin(), part.end());
  }
  bool any_bit = false;
  for (const Field& field : message.fields) any_bit |= TakesHasBit(*message.file, field);
  if (any_bit) {
    layout.has_bits.assign(message.fields.size(), -1);
    int next = 0;
    for (const Field* field : layout.order) {
      if (!TakesHasBit(*message.file, *field)) continue;
      layout.has_bits[static_cast<size_t>(field - message.fields.data())] = next++;
    }
  }
  return layout;
}

std::vector<MessageLayout> ComputeFileLayouts(const File& file) {
  std::vector<MessageLayout> layouts;
  std::vector<const Message*> messages = PostOrderMessages(file);
  for (size_t i = 0; i < messages.size(); ++i) {
    layouts.push_back(ComputeLayout(*messages[i]));
    layouts.back().table_index = static_cast<int>(i);
  }
  return layouts;
}

}  // namespace tvxgen
