/*
 * Walks a serialized payload tag by tag next to the schema model and returns the first mismatch as
 * text, an empty string meaning success at every level. CheckMessage reads tags and hands each
 * value to CheckValue, which ends in CheckScalar or recurses into CheckMessage; message sets go
 * through CheckMessageSetItem instead. A Reader carries the position: a length-delimited body gets
 * its own, bounded to that body, while a group goes on with its parent's. On the way out each
 * CheckMessage prefixes its type name, so an error reads as a path from the outermost type.
 */
#include "tests/tools/datasetgen/payload_checker.h"

#include <algorithm>
#include <limits>
#include <set>

namespace datasetgen {

using tvxgen::Field;
using tvxgen::FieldType;
using tvxgen::Message;

namespace {

// The wire type a single, unpacked value carries in the low three bits of its tag. Types not
// listed are varints.
int ExpectedWireType(FieldType type) {
  switch (type) {
    case FieldType::kDouble:
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
      return 1;
    case FieldType::kFloat:
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
      return 5;
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage:
      return 2;
    case FieldType::kGroup:
      return 3;
    default:
      return 0;
  }
}

// Length-delimited types and groups are left out: wire type 2 on a string or message already means
// one element, so a packed run could not be told apart.
bool IsPackable(FieldType type) {
  const int wire_type = ExpectedWireType(type);
  return wire_type == 0 || wire_type == 1 || wire_type == 5;
}

}  // namespace

// Assembles seven bits per byte, lowest group first: 0x96 0x01 gives 0x16 | (1 << 7) = 150.
// `*value` is written only on success, but `*pos` has moved past the bytes read even on failure.
bool ReadVarint(std::string_view bytes, size_t* pos, uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (*pos >= bytes.size()) return false;
    const uint8_t byte = static_cast<uint8_t>(bytes[(*pos)++]);
    // The tenth byte supplies bit 63 alone, so a value above 1 would overflow 64 bits or continue
    // into an eleventh byte.
    if (shift == 63 && byte > 1) return false;
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Appends to `*fields` without clearing it, and pairs read before a failure stay there.
bool ReadLengthDelimitedFields(std::string_view bytes,
                               std::vector<std::pair<int, std::string>>* fields) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    uint64_t tag = 0;
    uint64_t length = 0;
    // A tag is number << 3 | wire type: 0x0a is field 1 with wire type 2.
    if (!ReadVarint(bytes, &pos, &tag) || (tag & 7) != 2 || (tag >> 3) == 0) return false;
    // Compared with the bytes left, because `pos + length` could wrap around for a huge length.
    if (!ReadVarint(bytes, &pos, &length) || length > bytes.size() - pos) return false;
    fields->emplace_back(static_cast<int>(tag >> 3), std::string(bytes.substr(pos, length)));
    pos += length;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int extra;
    uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1, code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2, code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    // The lead byte is still counted in what is left, hence `<=`: a lead with two continuation
    // bytes needs three bytes.
    if (text.size() - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Indexed by `extra`, the lowest code that needs that many continuation bytes. 0xC0 0x80
    // decodes to 0, below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a
    // surrogate.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// A cursor over bytes it does not own. `pos` never passes `bytes.size()`, which keeps the
// subtractions in Skip and Delimited from wrapping.
struct PayloadChecker::Reader {
  std::string_view bytes;  // ends where the record ends
  size_t pos = 0;

  bool at_end() const { return pos >= bytes.size(); }
  bool Varint(uint64_t* value) { return ReadVarint(bytes, &pos, value); }
  bool Skip(size_t count) {
    if (count > bytes.size() - pos) return false;
    pos += count;
    return true;
  }
  // A length prefix and the range it covers; false when it runs past the end.
  bool Delimited(std::string_view* range) {
    uint64_t length = 0;
    if (!Varint(&length) || length > bytes.size() - pos) return false;
    *range = bytes.substr(pos, length);
    pos += length;
    return true;
  }
};

// Keeps pointers into the files' extension lists, so the files must outlive the checker unchanged.
// Keys compare Message addresses, so Check needs types from these same files. When two extensions
// share a type and number, the later one replaces the earlier.
PayloadChecker::PayloadChecker(const std::vector<const tvxgen::File*>& files) {
  auto add = [&](const std::vector<Field>& declared) {
    for (const Field& extension : declared) {
      extensions_[{extension.extendee, extension.number}] = &extension;
    }
  };
  for (const tvxgen::File* file : files) {
    add(file->extensions);
    for (const Message* message : tvxgen::PostOrderMessages(*file)) add(message->extensions);
  }
}

std::string PayloadChecker::Check(const Message& type, std::string_view payload) const {
  Reader reader{payload, 0};
  return CheckMessage(type, &reader, 0, 0);
}

// The type's own fields win over extensions. The counter rises once per tag resolved to an
// extension; message set items look up `extensions_` themselves and are not counted here.
const Field* PayloadChecker::FindField(const Message& type, int64_t number) const {
  for (const Field& field : type.fields) {
    if (field.number == number) return &field;
  }
  auto found = extensions_.find({&type, number});
  if (found == extensions_.end()) return nullptr;
  ++seen_.extensions;
  return found->second;
}

// A `group_number` of 0 means the range's end closes the message; otherwise only the matching
// end-group tag does.
std::string PayloadChecker::CheckMessage(const Message& type, Reader* reader,
                                         int64_t group_number, int depth) const {
  seen_.max_depth = std::max(seen_.max_depth, depth);
  const std::string where = type.full_name + ": ";
  std::set<int64_t> present;
  int64_t last_number = 0;
  const bool message_set = tvxgen::IsMessageSet(type);
  bool ended = false;
  while (!reader->at_end()) {
    uint64_t tag = 0;
    if (!reader->Varint(&tag)) return where + "truncated tag";
    const int64_t number = static_cast<int64_t>(tag >> 3);
    const int wire_type = static_cast<int>(tag & 7);
    if (number == 0 || number > tvxgen::kMaxFieldNumber) {
      return where + "field number " + std::to_string(number) + " out of range";
    }
    if (wire_type == 4) {
      // Outside a group `group_number` is 0, which no tag reaching this point has, so a stray
      // end-group tag is caught too.
      if (number != group_number) {
        return where + "end-group tag " + std::to_string(number) + " without its start";
      }
      ended = true;
      break;
    }
    if (wire_type > 5) return where + "invalid wire type " + std::to_string(wire_type);
    // Equal numbers pass, since repeated elements share one: 1, 2, 2, 5 is in order, 1, 3, 2 is
    // not.
    if (number < last_number) {
      return where + "field " + std::to_string(number) + " after field " +
             std::to_string(last_number);
    }
    last_number = number;
    if (message_set) {
      if (number != 1 || wire_type != 3) {
        return where + "message set holds field " + std::to_string(number);
      }
      std::string problem = CheckMessageSetItem(type, reader, depth);
      if (!problem.empty()) return where + problem;
      continue;
    }
    const Field* field = FindField(type, number);
    if (field == nullptr) return where + "unknown field " + std::to_string(number);
    present.insert(number);
    std::string problem = CheckValue(*field, wire_type, reader, depth);
    if (!problem.empty()) return where + field->name + ": " + problem;
  }
  if (group_number > 0 && !ended) {
    return where + "group " + std::to_string(group_number) + " has no end-group tag";
  }
  for (const Field& field : type.fields) {
    if (field.label == tvxgen::Label::kRequired && present.count(field.number) == 0) {
      return where + "required field " + field.name + " is missing";
    }
  }
  return "";
}

// The caller has consumed the item's start-group tag. The rest must come in one order: type id
// (tag 16), message (tag 26), end-group (tag 12).
std::string PayloadChecker::CheckMessageSetItem(const Message& type, Reader* reader,
                                                int depth) const {
  uint64_t tag = 0;
  uint64_t type_id = 0;
  if (!reader->Varint(&tag) || tag != (2 << 3) || !reader->Varint(&type_id)) {
    return "item without a leading type id";
  }
  std::string_view body;
  if (!reader->Varint(&tag) || tag != ((3 << 3) | 2) || !reader->Delimited(&body)) {
    return "item without its message";
  }
  if (!reader->Varint(&tag) || tag != ((1 << 3) | 4)) return "item without its end-group tag";
  // The type id is the number of the extension of the set that gives the body's type.
  auto found = extensions_.find({&type, static_cast<int64_t>(type_id)});
  if (found == extensions_.end() || found->second->message_type == nullptr) {
    return "item of unknown type id " + std::to_string(type_id);
  }
  ++seen_.message_set_items;
  Reader item{body, 0};
  return CheckMessage(*found->second->message_type, &item, 0, depth + 1);
}

std::string PayloadChecker::CheckValue(const Field& field, int wire_type, Reader* reader,
                                       int depth) const {
  const int expected = ExpectedWireType(field.type);
  // Repeated scalars may come packed or one per tag; the unpacked form falls through to the wire
  // type check below.
  if (field.is_repeated() && IsPackable(field.type) && wire_type == 2) {
    std::string_view run;
    if (!reader->Delimited(&run)) return "packed run overruns its record";
    if (run.empty()) return "empty packed run";
    ++seen_.packed_runs;
    // Bounded to the run, so an element cannot borrow bytes after it: a fixed32 run of five bytes
    // fails on its second element.
    Reader elements{run, 0};
    while (!elements.at_end()) {
      std::string problem = CheckScalar(field, &elements);
      if (!problem.empty()) return problem;
    }
    return "";
  }
  if (wire_type != expected) {
    return "wire type " + std::to_string(wire_type) + ", expected " + std::to_string(expected);
  }
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kBytes: {
      std::string_view value;
      if (!reader->Delimited(&value)) return "length overruns its record";
      if (field.type == FieldType::kString) {
        if (!IsValidUtf8(value)) return "string is not valid UTF-8";
        // In valid UTF-8 a set top bit occurs only in multi-byte characters.
        if (std::any_of(value.begin(), value.end(), [](char c) { return c & 0x80; })) {
          ++seen_.multi_byte_strings;
        }
      }
      return "";
    }
    case FieldType::kMessage: {
      std::string_view body;
      if (!reader->Delimited(&body)) return "length overruns its record";
      Reader sub{body, 0};
      return CheckMessage(*field.message_type, &sub, 0, depth + 1);
    }
    case FieldType::kGroup:
      ++seen_.groups;
      // A group has no length prefix, so it reads on from the parent's position and leaves it just
      // after the end-group tag.
      return CheckMessage(*field.message_type, reader, field.number, depth + 1);
    default:
      return CheckScalar(field, reader);
  }
}

// Fixed-width values need only be complete, as any bit pattern is valid; varints are also checked
// against the type's range.
std::string PayloadChecker::CheckScalar(const Field& field, Reader* reader) const {
  switch (ExpectedWireType(field.type)) {
    case 1:
      return reader->Skip(8) ? "" : "truncated fixed64";
    case 5:
      return reader->Skip(4) ? "" : "truncated fixed32";
    default:
      break;
  }
  uint64_t value = 0;
  if (!reader->Varint(&value)) return "truncated varint";
  // Negative int32 and enum values travel sign-extended to 64 bits: -1 arrives as ten bytes and
  // fits, while 4294967295 is out of range for int32.
  const auto as_signed = static_cast<int64_t>(value);
  const bool fits_int32 = as_signed >= std::numeric_limits<int32_t>::min() &&
                          as_signed <= std::numeric_limits<int32_t>::max();
  switch (field.type) {
    case FieldType::kBool:
      return value <= 1 ? "" : "bool value " + std::to_string(value);
    case FieldType::kInt32:
      return fits_int32 ? "" : "int32 value out of range";
    case FieldType::kUint32:
    // Zigzag maps sint32 onto 0 to 4294967295 (-1 becomes 1), so it shares the unsigned bound.
    case FieldType::kSint32:
      return value <= std::numeric_limits<uint32_t>::max() ? "" : "32-bit value out of range";
    case FieldType::kEnum:
      for (const tvxgen::EnumValue& declared : field.enum_type->values) {
        if (declared.number == as_signed) return "";
      }
      return "undeclared enum value " + std::to_string(as_signed);
    default:
      return "";
  }
}

}  // namespace datasetgen
