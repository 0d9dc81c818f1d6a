// What the C++ back end needs to know about one field: its member type, its
// wire form (tags, widths, packing) and its unset value as a C++ expression.
// What depends on other types (cpp_type_facts.h) is found once per file.
#ifndef TOOLS_TVXGEN_CPP_FIELD_H_
#define TOOLS_TVXGEN_CPP_FIELD_H_

#include <cstdint>
#include <string>

#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

enum class FieldKind { kScalar, kString, kMessage, kGroup };

FieldKind KindOf(const Field& field);
bool IsTvx3(const File& file);

// Wire types.
constexpr int kWireVarint = 0, kWireFixed64 = 1, kWireLength = 2, kWireStartGroup = 3,
              kWireEndGroup = 4, kWireFixed32 = 5;

// The wire type of one value (for repeated scalars: of one element).
int ValueWireType(const Field& field);
// 0 for varint scalars, else 1, 4 or 8 bytes.
int FixedWidth(const Field& field);
uint32_t MakeTag(const Field& field, int wire_type);
int VarintSize(uint64_t value);
// Repeated numeric field written packed: declared so, or a tvx3 repeated
// scalar that does not say packed = false.
bool IsPacked(const Field& field, const File& file);
// Packed and of a varint type: it carries a cached data size.
bool HasPackedCachedSize(const Field& field, const File& file);
// The tag the field is expected to arrive with: its packed form when it is
// written packed, its start tag for a group.
uint32_t ExpectedTag(const Field& field, const File& file);

// The C++ type of a scalar value ("int32_t", "bool", "int" for enums...).
std::string ScalarCppType(const Field& field);
// The element type used in RepeatedField<>: "int", "unsigned int", "long"...
std::string RepeatedElementType(const Field& field);
// The data member's type.
std::string MemberType(const Field& field);
// The unset value of a singular scalar as a C++ expression.
std::string ScalarDefaultExpr(const Field& field);
// A singular string/bytes field with a non-empty declared default.
bool HasLazyDefault(const Field& field);
// The file-level LazyDefaultString of such a field.
std::string LazyDefaultName(const Field& field);
// The C++ class of a message or group field's type.
const Message& SubMessageType(const Field& field);
// The sub-type has no fields and no extension ranges: a ZeroFieldsBase.
bool IsZeroFieldsType(const Message& message);
bool HasExtensionRanges(const Message& message);
// The type of an extension's identifier object: ExtensionIdentifier of the
// extendee's class and the traits of the value's kind.
std::string ExtensionIdentifierType(const Field& extension, const File& file);
// The identifier's default: the value type's default instance, the given
// default string's address, or the scalar default.
std::string ExtensionIdentifierDefault(const Field& extension, const std::string& default_string);
// Prints code that stores the varint/tag `value` as constant bytes at
// `target`, one line per byte ("*target++ = 0x..;"), for tags.
void PrintConstantBytes(CppPrinter* p, uint64_t value);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_FIELD_H_
