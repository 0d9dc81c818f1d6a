// The member layout of generated message classes: the order in which a
// type's fields are stored, and the has-bit index of each field with
// presence of its own. A C++ class emitter lays out its members in this
// order.
//
// Fields fall into five families, stored in this order: repeated fields;
// singular strings and bytes; singular messages and groups; scalars whose
// unset value is zero; all other scalars. Within a family, bools are packed
// four to a unit, 4-byte units are paired so that pairs fill 8 bytes, and
// 8-byte fields and pairs are ordered by field number (a pair by the mean
// number of its fields), which keeps related fields close together.
#ifndef TOOLS_TVXGEN_LAYOUT_H_
#define TOOLS_TVXGEN_LAYOUT_H_

#include <vector>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

struct MessageLayout {
  const Message* message = nullptr;
  int table_index = 0;  // position in the file's post-order
  std::vector<const Field*> order;  // fields in layout order, map fields aside
  // Map fields (field.is_map) in declaration order: C++ output stores them
  // apart (cpp_map_field.h), before the other fields.
  std::vector<const Field*> maps;
  // Has-bit index per field in declaration order; -1 for a field without
  // one (see TakesHasBit). Empty when no field of the type has one.
  std::vector<int> has_bits;
};

// Whether the field records its presence in a has-bit: every singular field
// of a tvx2 file, and a tvx3 field declared `optional` (the one member of a
// synthetic oneof, which behaves as an ordinary field with presence). Other
// tvx3 fields are present when their value is not zero.
bool TakesHasBit(const File& file, const Field& field);

// Whether the field is a member of a declared oneof (not the synthetic
// oneof of a tvx3 `optional` field). Such members share their oneof's
// storage, which follows the other fields; they are not in
// MessageLayout::order and have no has-bit, their oneof's case word saying
// which of them is set.
inline bool InDeclaredOneof(const Field& field) { return field.oneof_index >= 0; }

MessageLayout ComputeLayout(const Message& message);

// The layouts of all message types of a file, in post-order.
std::vector<MessageLayout> ComputeFileLayouts(const File& file);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_LAYOUT_H_
