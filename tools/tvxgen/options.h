// The options a schema may set, with their numbers in the descriptor
// schema's options messages. The resolver checks option settings against
// this table and the description back end encodes them from it.
#ifndef TOOLS_TVXGEN_OPTIONS_H_
#define TOOLS_TVXGEN_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

enum class OptionScope {
  kFile,
  kMessage,
  kField,
  kOneof,
  kExtensionRange,
  kEnum,
  kEnumValue,
  kService,
  kMethod,
};

enum class OptionKind { kBool, kString, kEnum };

struct OptionEnumValue {
  const char* name;
  int number;
};

struct OptionSpec {
  const char* name;
  int number;  // field number in the options message
  OptionKind kind;
  std::vector<OptionEnumValue> enum_values;  // for kEnum
};

// The option of `scope` called `name`, or null.
const OptionSpec* FindOption(OptionScope scope, const std::string& name);

// The value an option setting encodes to: 0/1 for bools, the enum number for
// enums (as a varint), the bytes for strings. False with `error` set when the
// constant does not fit the option.
struct OptionValue {
  uint64_t varint = 0;
  std::string bytes;
};
[[nodiscard]] bool EvaluateOption(const OptionSpec& spec, const Constant& value, OptionValue* out,
                                  std::string* error);

// The value of an option passed on uninterpreted, in the form of the
// descriptor schema's UninterpretedOption: exactly one of its six value
// fields.
struct UninterpretedValue {
  enum class Kind { kIdentifier, kPositiveInt, kNegativeInt, kDouble, kString, kAggregate };
  Kind kind = Kind::kIdentifier;
  std::string text;  // identifier, string bytes or aggregate text
  uint64_t positive_int = 0;
  int64_t negative_int = 0;
  double number = 0;
};
// False with `error` set when the constant has no such form (an integer
// beyond 64 bits, a '-' before an identifier other than inf or nan).
[[nodiscard]] bool EvaluateUninterpreted(const Constant& value, UninterpretedValue* out,
                                         std::string* error);

// The magnitude of an integer constant's digits (decimal, 0x hexadecimal,
// 0-prefixed octal); false for a digit outside its base or beyond 64 bits.
[[nodiscard]] bool ParseMagnitude(const std::string& text, uint64_t* out);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OPTIONS_H_
