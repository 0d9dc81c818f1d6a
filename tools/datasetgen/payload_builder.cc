/*
 * Builds random serialized messages straight from schema descriptions, without generated classes.
 * Build makes several attempts to hit the profile's size range; each attempt recurses from
 * AppendMessage through AppendField and AppendValue back into AppendMessage for nested types.
 * Depth is passed down to thin out optional content and finally stop it, while required fields are
 * still written up to a hard nesting limit. All random choices come from the generator handed to
 * Build, so the same state and schemas give the same bytes.
 */
#include "tools/datasetgen/payload_builder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

#include "tools/datasetgen/wire_encoding.h"

namespace datasetgen {

namespace {

using tvxgen::Field;
using tvxgen::FieldType;
using tvxgen::Label;
using tvxgen::Message;
using tvxgen::Syntax;

// Bool and enum fall under the default and count as numeric, which makes their repeated fields
// packable.
bool IsScalarNumeric(FieldType type) {
  switch (type) {
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage:
    case FieldType::kGroup:
    case FieldType::kUnresolved:
      return false;
    default:
      return true;
  }
}

WireType WireTypeOf(FieldType type) {
  switch (type) {
    case FieldType::kDouble:
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
      return WireType::kFixed64;
    case FieldType::kFloat:
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
      return WireType::kFixed32;
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage:
      return WireType::kLengthDelimited;
    case FieldType::kGroup:
      return WireType::kStartGroup;
    default:
      return WireType::kVarint;
  }
}

// Repeated scalars of tvx3 files are packed unless declared otherwise; those
// of tvx2 files only when declared so.
bool IsPackedOnWire(const Field& field, Syntax syntax) {
  if (!field.is_repeated() || !IsScalarNumeric(field.type)) return false;
  // An explicit option overrides the syntax default both ways: packed = false unpacks a tvx3
  // field, and packed = true packs a tvx2 one.
  for (const tvxgen::OptionSetting& option : field.options) {
    if (option.name == "packed") {
      return option.value.kind == tvxgen::Constant::Kind::kIdentifier &&
             option.value.text == "true";
    }
  }
  return syntax == Syntax::kTvx3;
}

// A tvx3 singular field without declared presence: a serializer leaves out
// its zero value, so payloads never carry one and re-encode to the same bytes.
bool HasImplicitPresence(const Field& field, Syntax syntax) {
  // A plain tvx3 int32 qualifies. The same field marked optional, or placed in a oneof, has
  // presence and may carry zero.
  return syntax == Syntax::kTvx3 && field.label == Label::kOptional && !field.tvx3_optional &&
         field.oneof_index < 0 && field.type != FieldType::kMessage &&
         field.type != FieldType::kGroup;
}

// Characters of the random strings: mostly ASCII, with some multi-byte UTF-8
// sequences of every length so parsers that check UTF-8 meet them all.
constexpr char kAsciiChars[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-./:";
constexpr const char* kMultiByteChars[] = {"\xc3\xa9", "\xc3\x9f", "\xe2\x82\xac",
                                           "\xe2\x86\x92", "\xe6\x97\xa5",
                                           "\xf0\x9f\x98\x80"};

}  // namespace

// Indexes extensions by the type they extend, since that type's own field list does not contain
// them. The syntax of the declaring file is kept with each one, because it decides packing and may
// differ from that of the extended type. Only pointers are stored, so the files must outlive the
// builder.
PayloadBuilder::PayloadBuilder(const std::vector<const tvxgen::File*>& files,
                               PayloadProfile profile)
    : profile_(profile) {
  for (const tvxgen::File* file : files) {
    auto add = [&](const std::vector<Field>& declared) {
      for (const Field& extension : declared) {
        if (extension.extendee != nullptr) {
          extensions_[extension.extendee].push_back({&extension, file->syntax});
        }
      }
    };
    add(file->extensions);
    // Extensions may also be declared inside messages, so those scopes are searched too.
    for (const Message* message : tvxgen::PostOrderMessages(*file)) add(message->extensions);
  }
}

// Keeps the attempt closest to the size range and stops at the first one inside it. For 200 to 300
// bytes, sizes 330, 180 and 250 have distances 30, 20 and 0, so the third is taken. If no attempt
// fits, the nearest is still returned as a success, so the range is a target and not a guarantee.
// This also sets random_, which the other methods need.
bool PayloadBuilder::Build(const Message& type, Random* random, std::string* payload,
                           std::string* error) {
  random_ = random;
  std::string best;
  // The largest possible distance, so the first attempt replaces it.
  size_t best_distance = static_cast<size_t>(-1);
  for (int attempt = 0; attempt < kSizeAttempts; ++attempt) {
    std::string candidate;
    if (!BuildOnce(type, &candidate, error)) return false;
    size_t size = candidate.size();
    size_t distance = size < profile_.min_size   ? profile_.min_size - size
                      : size > profile_.max_size ? size - profile_.max_size
                                                 : 0;
    if (distance < best_distance) {
      best_distance = distance;
      best = std::move(candidate);
    }
    if (distance == 0) break;
  }
  *payload = std::move(best);
  return true;
}

// The one message fits because every false from the methods below goes back to the nesting check
// in AppendMessage. The payload may then hold a partial message, which Build drops.
bool PayloadBuilder::BuildOnce(const Message& type, std::string* payload, std::string* error) {
  if (AppendMessage(type, 0, payload)) return true;
  *error = "the required fields of \"" + type.full_name + "\" nest more than " +
           std::to_string(kMaxNesting) + " levels deep";
  return false;
}

// The chance falls with depth so that nested types do not grow without limit: 60 percent with a
// drop of 8 leaves 36 at depth 3. Draws advance the shared generator, so adding, removing or
// reordering them changes the later payloads for the same seed.
bool PayloadBuilder::Present(int depth) {
  return random_->Percent(profile_.presence_percent - depth * profile_.presence_drop_per_level);
}

// Appends the body alone; the tag and the length or end tag are the caller's task. At the
// profile's max_depth and below it only required fields are written. On false, out may already
// hold part of the body.
bool PayloadBuilder::AppendMessage(const Message& type, int depth, std::string* out) {
  // Required fields ignore max_depth, so a type that requires itself would recurse forever without
  // this limit.
  if (depth > kMaxNesting) return false;
  if (tvxgen::IsMessageSet(type)) return AppendMessageSetItems(type, depth, out);

  struct Entry {
    const Field* field;
    Syntax syntax;
  };
  // A type with no file is treated as tvx2.
  const Syntax syntax = type.file != nullptr ? type.file->syntax : Syntax::kTvx2;
  std::vector<Entry> entries;
  for (const Field& field : type.fields) entries.push_back({&field, syntax});
  auto extensions = extensions_.find(&type);
  // Entries from this index on are extensions. The sort below moves indexes and not entries, so
  // the test still works afterwards.
  const size_t first_extension = entries.size();
  if (extensions != extensions_.end()) {
    for (const Extension& extension : extensions->second) {
      entries.push_back({extension.field, extension.syntax});
    }
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Writes by ascending field number, with extensions mixed in. Fields 5 and 1 followed by
  // extension 3 give the order 1, 2, 0, which is numbers 1, 3, 5.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].field->number < entries[b].field->number;
  });

  std::vector<bool> oneof_taken(type.oneofs.size(), false);
  const bool beyond_depth = depth >= profile_.max_depth;
  for (size_t index : order) {
    const Field& field = *entries[index].field;
    if (field.label != Label::kRequired) {
      if (beyond_depth) continue;
      // The oneof index is consulted just for the type's own fields, since oneof_taken is sized
      // for this type's oneofs.
      const bool in_oneof = index < first_extension && field.oneof_index >= 0 &&
                            static_cast<size_t>(field.oneof_index) < oneof_taken.size();
      // At most one member of a oneof is written: the first to be drawn, going by field number.
      // Once it is taken, the others are skipped without a draw.
      if (in_oneof && oneof_taken[field.oneof_index]) continue;
      if (!Present(depth)) continue;
      // Extensions are many on some types; they appear less often than fields.
      if (index >= first_extension && !random_->Percent(profile_.extension_percent)) continue;
      if (in_oneof) oneof_taken[field.oneof_index] = true;
    }
    if (!AppendField(field, entries[index].syntax, depth, out)) return false;
  }
  return true;
}

// A message set has no fields of its own to write, just extensions wrapped in groups. With none
// known, or at the depth limit, the body stays empty and that is a success.
bool PayloadBuilder::AppendMessageSetItems(const Message& type, int depth, std::string* out) {
  if (depth >= profile_.max_depth) return true;
  auto extensions = extensions_.find(&type);
  if (extensions == extensions_.end()) return true;
  std::vector<const Field*> items;
  for (const Extension& extension : extensions->second) {
    // Only singular message extensions can be message-set items.
    if (extension.field->type == FieldType::kMessage && !extension.field->is_repeated() &&
        extension.field->message_type != nullptr) {
      items.push_back(extension.field);
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Field* a, const Field* b) { return a->number < b->number; });
  for (const Field* item : items) {
    if (!Present(depth) || !random_->Percent(profile_.extension_percent)) continue;
    // group 1 { type_id = 2 (varint); message = 3 (bytes) }
    std::string body;
    // The body is built before any tag is written, because its length comes first on the wire and
    // a failure must not leave an open group in out.
    if (!AppendMessage(*item->message_type, depth + 1, &body)) return false;
    AppendTag(1, WireType::kStartGroup, out);
    AppendTag(2, WireType::kVarint, out);
    // The extension's field number serves as the type id. Item 100 with body 08 01 is written as
    // 0B 10 64 1A 02 08 01 0C.
    AppendVarint(static_cast<uint64_t>(item->number), out);
    AppendLengthDelimited(3, body, out);
    AppendTag(1, WireType::kEndGroup, out);
  }
  return true;
}

bool PayloadBuilder::AppendField(const Field& field, Syntax syntax, int depth,
                                 std::string* out) {
  const WireType wire_type = WireTypeOf(field.type);
  if (field.is_repeated()) {
    if (depth >= profile_.max_depth) return true;
    const int most = depth == 0 ? profile_.top_repeated_max : profile_.repeated_max;
    // The count starts at 1 because leaving the field out was already decided by Present. The max
    // keeps the range valid when the profile allows 0.
    const int64_t count = random_->Between(1, std::max(1, most));
    if (IsPackedOnWire(field, syntax)) {
      // A packed run has one tag and one length for all its elements, so they are gathered first.
      // Field 4 with 3 and 270 becomes 22 03 03 8E 02. Elements may be zero, as each one is
      // written out.
      std::string run;
      for (int64_t i = 0; i < count; ++i) {
        if (!AppendValue(field, false, depth, &run)) return false;
      }
      AppendLengthDelimited(field.number, run, out);
      return true;
    }
    for (int64_t i = 0; i < count; ++i) {
      AppendTag(field.number, wire_type, out);
      if (!AppendValue(field, false, depth, out)) return false;
      // A group has no length; this end tag, with the same field number, closes it.
      if (wire_type == WireType::kStartGroup) AppendTag(field.number, WireType::kEndGroup, out);
    }
    return true;
  }
  const bool nonzero = HasImplicitPresence(field, syntax);
  // Must be settled before the tag is written, since a tag without a value would corrupt the
  // payload. An enum with no values at all is skipped here too.
  if (nonzero && field.type == FieldType::kEnum && field.enum_type != nullptr &&
      std::none_of(field.enum_type->values.begin(), field.enum_type->values.end(),
                   [](const tvxgen::EnumValue& value) { return value.number != 0; })) {
    return true;  // only the zero value exists, and it is never written
  }
  AppendTag(field.number, wire_type, out);
  if (!AppendValue(field, nonzero, depth, out)) return false;
  if (wire_type == WireType::kStartGroup) AppendTag(field.number, WireType::kEndGroup, out);
  return true;
}

// Writes the value without its tag, but with the length prefix where the type has one, so packed
// runs, repeated elements and singular fields can share it. With nonzero set, numbers avoid zero,
// and strings and bytes are not empty.
bool PayloadBuilder::AppendValue(const Field& field, bool nonzero, int depth,
                                 std::string* out) {
  switch (field.type) {
    case FieldType::kDouble:
      AppendFixed64(std::bit_cast<uint64_t>(RandomReal(nonzero)), out);
      return true;
    case FieldType::kFloat:
      // The smallest nonzero magnitude is 0.01, far above where a float would round to zero, so
      // nonzero survives the narrowing.
      AppendFixed32(std::bit_cast<uint32_t>(static_cast<float>(RandomReal(nonzero))), out);
      return true;
    case FieldType::kInt64:
    case FieldType::kInt32:
      // A negative int32 arrives sign-extended to 64 bits and so takes ten bytes, as the wire
      // format demands.
      AppendVarint(RandomInteger(field.type == FieldType::kInt32 ? 32 : 64, true, nonzero), out);
      return true;
    case FieldType::kUint64:
    case FieldType::kUint32:
      AppendVarint(RandomInteger(field.type == FieldType::kUint32 ? 32 : 64, false, nonzero),
                   out);
      return true;
    case FieldType::kSint64:
    case FieldType::kSint32: {
      const uint64_t bits = RandomInteger(field.type == FieldType::kSint32 ? 32 : 64, true,
                                          nonzero);
      // The 64-bit form also serves sint32, because the value is already sign-extended: -1 gives
      // 1, 1 gives 2, and -2^31 gives 4294967295, the same as the 32-bit form.
      AppendVarint(ZigZag64(static_cast<int64_t>(bits)), out);
      return true;
    }
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
      AppendFixed64(RandomInteger(64, field.type == FieldType::kSfixed64, nonzero), out);
      return true;
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
      // Keeps the low 32 bits, so a sign-extended -1 becomes 0xFFFFFFFF.
      AppendFixed32(static_cast<uint32_t>(
                        RandomInteger(32, field.type == FieldType::kSfixed32, nonzero)),
                    out);
      return true;
    case FieldType::kBool:
      AppendVarint(nonzero ? 1 : random_->Below(2), out);
      return true;
    case FieldType::kEnum: {
      int64_t value = 0;
      // The value stays 0 when the enum is unknown or offers no choice.
      if (field.enum_type != nullptr) ChooseEnumValue(*field.enum_type, nonzero, &value);
      AppendVarint(static_cast<uint64_t>(value), out);
      return true;
    }
    case FieldType::kString: {
      const std::string text = RandomString(nonzero);
      AppendVarint(text.size(), out);
      out->append(text);
      return true;
    }
    case FieldType::kBytes: {
      const std::string bytes = RandomBytes(nonzero);
      AppendVarint(bytes.size(), out);
      out->append(bytes);
      return true;
    }
    case FieldType::kMessage: {
      // The length precedes the body, so the body needs its own buffer. A field without a resolved
      // type is written as an empty message.
      std::string body;
      if (field.message_type != nullptr &&
          !AppendMessage(*field.message_type, depth + 1, &body)) {
        return false;
      }
      AppendVarint(body.size(), out);
      out->append(body);
      return true;
    }
    case FieldType::kGroup:
      // Group contents go directly into out, since no length is needed; AppendField adds the end
      // tag.
      return field.message_type == nullptr || AppendMessage(*field.message_type, depth + 1, out);
    case FieldType::kUnresolved:
      break;
  }
  return true;
}

// Picks evenly among the declared entries, so a number declared twice is twice as likely. Returns
// false and leaves *value alone when nothing qualifies.
bool PayloadBuilder::ChooseEnumValue(const tvxgen::Enum& type, bool nonzero, int64_t* value) {
  std::vector<int64_t> choices;
  for (const tvxgen::EnumValue& declared : type.values) {
    if (!nonzero || declared.number != 0) choices.push_back(declared.number);
  }
  if (choices.empty()) return false;
  *value = choices[random_->Below(choices.size())];
  return true;
}

// Returns the value as 64 bits, negative ones sign-extended, so callers can write it as a varint
// or cut it to 32 bits. When nonzero is set, a zero is thrown away and the whole draw, size class
// included, is repeated.
uint64_t PayloadBuilder::RandomInteger(int bits, bool is_signed, bool nonzero) {
  // Mostly small values, as real data has them, with a share of large and
  // negative ones so every varint length shows up.
  const uint64_t half = uint64_t{1} << (bits - 1);
  for (;;) {
    const uint64_t roll = random_->Below(100);
    uint64_t value;
    // Of 100 rolls, 55 give one-byte varints, 25 stay below 2^14 and so fit two bytes, 13 spread
    // over the non-negative signed range, and 7 are negative or, for unsigned types, span the full
    // width.
    if (roll < 55) {
      value = random_->Below(128);
    } else if (roll < 80) {
      value = random_->Below(1 << 14);
    } else if (roll < 93) {
      value = random_->Below(half);
    } else if (is_signed) {
      // [-2^(bits-1), -1], sign-extended to 64 bits.
      value = static_cast<uint64_t>(-static_cast<int64_t>(random_->Below(half)) - 1);
    } else {
      // Shifting a 64-bit one by 64 would be undefined, so the full width takes a raw draw.
      value = bits == 64 ? random_->Next() : random_->Below(uint64_t{1} << bits);
    }
    if (!nonzero || value != 0) return value;
  }
}

double PayloadBuilder::RandomReal(bool nonzero) {
  for (;;) {
    // Hundredths in [-1000, 10000): finite, and exact enough to read back.
    const double value = static_cast<double>(random_->Between(-100000, 999999)) / 100.0;
    if (!nonzero || value != 0) return value;
  }
}

// With string_max 30, 70 percent of the lengths lie in 0 to 10 and the rest in 0 to 30. The + 1
// makes the upper end reachable and keeps the bound above zero even for a maximum of 0.
size_t PayloadBuilder::RandomLength(bool nonempty) {
  // Most strings are short; some reach the profile's longest.
  const int most = random_->Percent(70) ? profile_.string_max / 3 : profile_.string_max;
  size_t length = random_->Below(static_cast<uint64_t>(std::max(0, most)) + 1);
  if (nonempty && length == 0) length = 1;
  return length;
}

// The length counts bytes, not characters. Multi-byte sequences are appended whole to keep the
// text valid UTF-8, so the result can run up to three bytes over: a four-byte sequence added at
// length - 1 ends at length + 3.
std::string PayloadBuilder::RandomString(bool nonempty) {
  const size_t length = RandomLength(nonempty);
  std::string text;
  while (text.size() < length) {
    if (random_->Percent(5)) {
      text += kMultiByteChars[random_->Below(std::size(kMultiByteChars))];
    } else {
      // The - 1 leaves out the terminating null of the array.
      text += kAsciiChars[random_->Below(sizeof(kAsciiChars) - 1)];
    }
  }
  return text;
}

// Unlike RandomString, this hits the length exactly and may contain any byte, including zero and
// invalid UTF-8.
std::string PayloadBuilder::RandomBytes(bool nonempty) {
  const size_t length = RandomLength(nonempty);
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(random_->Below(256)));
  return bytes;
}

}  // namespace datasetgen
