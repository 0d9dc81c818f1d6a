// Option values: checks the value an uninterpreted option carries against
// the value type of the field it names and appends its wire encoding as one
// unknown-field entry.
#include "veltra/tarvex/option_interpreter.h"

#include <cstring>
#include <limits>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex {

namespace {

// The value of an option written as a number, in the order a float or
// double option takes it.
template <typename Float>
bool NumberValue(const UninterpretedOption& option, Float* value) {
  // The literal kinds are tried in a fixed order, so a double wins if present; integers are
  // converted, which lets a float option written as 3 receive 3.0. Large integers may round to the
  // nearest representable value.
  if (option.has_double_value()) {
    *value = static_cast<Float>(option.double_value());
  } else if (option.has_positive_int_value()) {
    *value = static_cast<Float>(option.positive_int_value());
  } else if (option.has_negative_int_value()) {
    *value = static_cast<Float>(option.negative_int_value());
  } else {
    // A string, identifier or aggregate literal ends here with *value left unwritten, so a caller
    // may read the result only after a true return.
    return false;
  }
  return true;
}

}  // namespace

// Encodes the value of current_option_, which must be set, for the field `leaf`. The C++ type
// decides which literal is accepted and what range it may have; the declared type, passed on to
// the Encode helpers, then decides the wire form. Each failing path reports its error and returns
// false before anything is appended, so `set` gains no partial entry.
bool DescriptorBuilder::OptionInterpreter::EncodeOptionValue(const FieldDescriptor* leaf,
                                                             UnknownFieldSet* set) {
  const UninterpretedOption& option = *current_option_;
  const FieldDescriptor::Type type = leaf->type();
  const int number = leaf->number();
  const uint32_t wire_number = static_cast<uint32_t>(number);

  switch (leaf->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      if (option.has_positive_int_value()) {
        // The bound is checked in 64 bits before narrowing, since the cast would silently wrap:
        // 2147483648 is refused here, where a bare cast would give -2147483648.
        if (option.positive_int_value() >
            static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
          ReportValueError("Value out of range for int32 option \"" + leaf->full_name() + "\".");
          return false;
        }
        EncodeInt32Value(number, static_cast<int32_t>(option.positive_int_value()), type, set);
      } else if (option.has_negative_int_value()) {
        // The lower limit itself is allowed: -2147483648 passes and -2147483649 is refused.
        if (option.negative_int_value() <
            static_cast<int64_t>(std::numeric_limits<int32_t>::min())) {
          ReportValueError("Value out of range for int32 option \"" + leaf->full_name() + "\".");
          return false;
        }
        EncodeInt32Value(number, static_cast<int32_t>(option.negative_int_value()), type, set);
      } else {
        ReportValueError("Value must be integer for int32 option \"" + leaf->full_name() + "\".");
        return false;
      }
      break;

    case FieldDescriptor::CPPTYPE_INT64:
      if (option.has_positive_int_value()) {
        // A positive literal is held unsigned and can exceed the signed range: 9223372036854775807
        // passes, and one more is refused instead of turning negative.
        if (option.positive_int_value() >
            static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          ReportValueError("Value out of range for int64 option \"" + leaf->full_name() + "\".");
          return false;
        }
        EncodeInt64Value(number, static_cast<int64_t>(option.positive_int_value()), type, set);
      } else if (option.has_negative_int_value()) {
        // No range check is needed, as the value is already a signed 64-bit integer.
        EncodeInt64Value(number, option.negative_int_value(), type, set);
      } else {
        ReportValueError("Value must be integer for int64 option \"" + leaf->full_name() + "\".");
        return false;
      }
      break;

    case FieldDescriptor::CPPTYPE_UINT32:
      // A negative literal has no positive value and so falls to the else branch: -1 is reported
      // as not being a non-negative integer, not as out of range.
      if (option.has_positive_int_value()) {
        if (option.positive_int_value() > std::numeric_limits<uint32_t>::max()) {
          ReportValueError("Value out of range for uint32 option \"" + leaf->name() + "\".");
          return false;
        }
        EncodeUInt32Value(number, static_cast<uint32_t>(option.positive_int_value()), type,
                          set);
      } else {
        ReportValueError("Value must be non-negative integer for uint32 option \"" +
                         leaf->full_name() + "\".");
        return false;
      }
      break;

    case FieldDescriptor::CPPTYPE_UINT64:
      if (option.has_positive_int_value()) {
        // The literal is stored in the same unsigned 64-bit type, so the whole range is accepted
        // without a check.
        EncodeUInt64Value(number, option.positive_int_value(), type, set);
      } else {
        ReportValueError("Value must be non-negative integer for uint64 option \"" +
                         leaf->full_name() + "\".");
        return false;
      }
      break;

    case FieldDescriptor::CPPTYPE_FLOAT: {
      float value;
      if (!NumberValue(option, &value)) {
        ReportValueError("Value must be number for float option \"" + leaf->full_name() + "\".");
        return false;
      }
      uint32_t bits;
      // Copies the bit pattern instead of converting the number, because the wire carries the IEEE
      // representation: 1.0 becomes 0x3F800000, not the integer 1. memcpy does this without
      // breaking aliasing rules.
      std::memcpy(&bits, &value, sizeof(bits));
      set->AppendFixed32(wire_number, bits);
      break;
    }

    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double value;
      if (!NumberValue(option, &value)) {
        ReportValueError("Value must be number for double option \"" + leaf->full_name() +
                         "\".");
        return false;
      }
      uint64_t bits;
      // Same bit copy as for float, at 64 bits: 1.0 becomes 0x3FF0000000000000.
      std::memcpy(&bits, &value, sizeof(bits));
      set->AppendFixed64(wire_number, bits);
      break;
    }

    case FieldDescriptor::CPPTYPE_BOOL:
      // Only the bare words true and false are taken. A number such as 1 or a quoted "true" is not
      // an identifier and is refused here.
      if (!option.has_identifier_value()) {
        ReportValueError("Value must be identifier for boolean option \"" + leaf->full_name() +
                         "\".");
        return false;
      }
      if (option.identifier_value() == "true") {
        set->AppendVarint(wire_number, 1);
      } else if (option.identifier_value() == "false") {
        set->AppendVarint(wire_number, 0);
      } else {
        ReportValueError("Value must be \"true\" or \"false\" for boolean option \"" +
                         leaf->full_name() + "\".");
        return false;
      }
      break;

    case FieldDescriptor::CPPTYPE_ENUM: {
      // An enum value must be given by name; its number is not accepted, even if the enum defines
      // it.
      if (!option.has_identifier_value()) {
        ReportValueError("Value must be identifier for enum-valued option \"" +
                         leaf->full_name() + "\".");
        return false;
      }
      const EnumDescriptor* enum_type = leaf->enum_type();
      const std::string& identifier = option.identifier_value();
      const EnumValueDescriptor* value = nullptr;
      // The raw accessor: the checked one may take the generated pool's lock,
      // which a build of that pool already holds.
      if (enum_type->file()->pool() == DescriptorPool::InternalGeneratedPool()) {
        value = enum_type->FindValueByName(identifier);
      } else {
        // Enum values are siblings of their type: look in the enclosing scope.
        const std::string& full_name = enum_type->full_name();
        // Cuts the type's own name off its full name, keeping the trailing dot, and adds the
        // identifier. For the type "pkg.Color" and the identifier RED, the prefix "pkg." gives
        // "pkg.RED".
        std::string value_name =
            full_name.substr(0, full_name.size() - enum_type->name().size()) + identifier;
        const EnumValueDescriptor* found =
            builder_->FindSymbolAnywhere(value_name, /*build_it=*/true).enum_value_descriptor();
        // Enums declared in one scope share that scope for their values, so the lookup can hit a
        // value of a neighbouring enum. Without this comparison, that enum's number would be
        // encoded as if it belonged to this type.
        if (found != nullptr && found->type() != enum_type) {
          ReportValueError("Enum type \"" + enum_type->full_name() + "\" has no value named \"" +
                           identifier + "\" for option \"" + leaf->full_name() +
                           "\". This appears to be a value from a sibling type.");
          return false;
        }
        value = found;
      }
      // Both lookups end here with null for an unknown name; in the builder's case also when the
      // name belongs to something other than an enum value.
      if (value == nullptr) {
        ReportValueError("Enum type \"" + enum_type->full_name() + "\" has no value named \"" +
                         identifier + "\" for option \"" + leaf->full_name() + "\".");
        return false;
      }
      // Enum numbers may be negative, so the number is sign-extended to 64 bits before it becomes
      // a varint: -1 is stored as 0xFFFFFFFFFFFFFFFF.
      set->AppendVarint(wire_number, static_cast<uint64_t>(static_cast<int64_t>(value->number())));
      break;
    }

    case FieldDescriptor::CPPTYPE_STRING:
      if (!option.has_string_value()) {
        ReportValueError("Value must be quoted string for string option \"" +
                         leaf->full_name() + "\".");
        return false;
      }
      // Parsing the options back refuses such a value (in any program
      // whose options class knows the option), so it is refused here, in
      // every pool alike.
      if (FieldChecksUtf8(leaf) &&
          !Utf8WellFormed(option.string_value().data(),
                          static_cast<int32_t>(option.string_value().size()))) {
        ReportValueError("Value must be valid UTF-8 for string option \"" + leaf->full_name() +
                         "\".");
        return false;
      }
      set->AppendLengthDelimited(wire_number)->assign(option.string_value());
      break;

    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Covers groups as well as messages. The callee reports its own errors and appends the entry
      // itself, so its result is returned directly.
      return EncodeAggregateValue(leaf, set);

    default:
      break;
  }
  return true;
}

// The caller has already checked the range; this only picks the wire form. The three declared
// types that share the int32 C++ type encode the same number differently, so `type` must be the
// field's declared type.
void DescriptorBuilder::OptionInterpreter::EncodeInt32Value(int number, int32_t value,
                                                            FieldDescriptor::Type type,
                                                            UnknownFieldSet* set) {
  const uint32_t wire_number = static_cast<uint32_t>(number);
  switch (type) {
    case FieldDescriptor::TYPE_INT32:
      // Widening through int64_t keeps the sign: -1 becomes ten varint bytes, as the int32 wire
      // format requires, and not the five that a zero-extended 0xFFFFFFFF would take.
      set->AppendVarint(wire_number, static_cast<uint64_t>(static_cast<int64_t>(value)));
      break;
    case FieldDescriptor::TYPE_SFIXED32:
      set->AppendFixed32(wire_number, static_cast<uint32_t>(value));
      break;
    case FieldDescriptor::TYPE_SINT32: {
      const uint32_t bits = static_cast<uint32_t>(value);
      // Zigzag: the shift by 31 gives all ones for a negative value and zero otherwise, so small
      // magnitudes stay short. 3 becomes 6 and -3 becomes 5. The left shift is done unsigned to
      // avoid overflowing a signed value.
      set->AppendVarint(wire_number, (bits << 1) ^ static_cast<uint32_t>(value >> 31));
      break;
    }
    default:
      // Reached only when the declared type does not belong to the int32 C++ type, which means the
      // descriptor contradicts itself; no user input leads here.
      TVX_LOG(FATAL).AppendText("Invalid wire type for CPPTYPE_INT32: ").AppendLongLong(type);
  }
}

void DescriptorBuilder::OptionInterpreter::EncodeInt64Value(int number, int64_t value,
                                                            FieldDescriptor::Type type,
                                                            UnknownFieldSet* set) {
  const uint32_t wire_number = static_cast<uint32_t>(number);
  switch (type) {
    case FieldDescriptor::TYPE_INT64:
      // The cast keeps the two's complement bits, so a negative value again takes the full ten
      // varint bytes.
      set->AppendVarint(wire_number, static_cast<uint64_t>(value));
      break;
    case FieldDescriptor::TYPE_SFIXED64:
      set->AppendFixed64(wire_number, static_cast<uint64_t>(value));
      break;
    case FieldDescriptor::TYPE_SINT64: {
      const uint64_t bits = static_cast<uint64_t>(value);
      // Zigzag at 64 bits, with the sign spread by a shift of 63: -2 becomes 3 and 2 becomes 4.
      set->AppendVarint(wire_number, (bits << 1) ^ static_cast<uint64_t>(value >> 63));
      break;
    }
    default:
      TVX_LOG(FATAL).AppendText("Invalid wire type for CPPTYPE_INT64: ").AppendLongLong(type);
  }
}

void DescriptorBuilder::OptionInterpreter::EncodeUInt32Value(int number, uint32_t value,
                                                             FieldDescriptor::Type type,
                                                             UnknownFieldSet* set) {
  const uint32_t wire_number = static_cast<uint32_t>(number);
  switch (type) {
    case FieldDescriptor::TYPE_UINT32:
      // Zero-extended, unlike int32: 4294967295 stays 4294967295 on the wire.
      set->AppendVarint(wire_number, value);
      break;
    case FieldDescriptor::TYPE_FIXED32:
      set->AppendFixed32(wire_number, value);
      break;
    default:
      TVX_LOG(FATAL).AppendText("Invalid wire type for CPPTYPE_UINT32: ").AppendLongLong(type);
  }
}

void DescriptorBuilder::OptionInterpreter::EncodeUInt64Value(int number, uint64_t value,
                                                             FieldDescriptor::Type type,
                                                             UnknownFieldSet* set) {
  // No value is out of range for either form; varint is shorter for small numbers, while fixed64
  // takes eight bytes whatever the value.
  const uint32_t wire_number = static_cast<uint32_t>(number);
  switch (type) {
    case FieldDescriptor::TYPE_UINT64:
      set->AppendVarint(wire_number, value);
      break;
    case FieldDescriptor::TYPE_FIXED64:
      set->AppendFixed64(wire_number, value);
      break;
    default:
      TVX_LOG(FATAL).AppendText("Invalid wire type for CPPTYPE_UINT64: ").AppendLongLong(type);
  }
}

}  // namespace veltra::tarvex
