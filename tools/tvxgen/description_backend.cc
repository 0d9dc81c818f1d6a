/*
 * Turns a resolved schema file into the bytes of its descriptor record. EncodeDescription walks
 * the file from the top; each Encode function fills a WireWriter of its own and returns it, and
 * the caller appends it under a field number, so a nested record is complete before its parent
 * takes it. Options of every scope go through EncodeOptions, and an options record that comes back
 * empty is left out. The order of the calls is the order of the members in the output, so moving
 * one changes the bytes. Generate registers one callable per target file, and the encoding happens
 * when that callable runs.
 */
#include "tools/tvxgen/description_backend.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "tools/tvxgen/options.h"
#include "tools/tvxgen/wire_writer.h"

namespace tvxgen {

namespace {

// Field numbers of the descriptor schema's records.
namespace file_tag {
// Number 9, the source info, is defined in source_info_tag. The public and weak dependency lists
// have higher numbers than the options, so they are written long after the imports they point
// into.
constexpr int kName = 1, kPackage = 2, kDependency = 3, kMessageType = 4, kEnumType = 5,
              kService = 6, kExtension = 7, kOptions = 8, kPublicDependency = 10, kWeakDependency = 11,
              kSyntax = 12;
}
namespace message_tag {
constexpr int kName = 1, kField = 2, kNestedType = 3, kEnumType = 4, kExtensionRange = 5,
              kExtension = 6, kOptions = 7, kOneofDecl = 8, kReservedRange = 9,
              kReservedName = 10;
}
namespace field_tag {
constexpr int kName = 1, kExtendee = 2, kNumber = 3, kLabel = 4, kType = 5, kTypeName = 6,
              kDefaultValue = 7, kOptions = 8, kOneofIndex = 9, kJsonName = 10,
              kTvx3Optional = 17;
}
namespace service_tag {
constexpr int kName = 1, kMethod = 2, kOptions = 3;
}  // namespace service_tag
namespace method_tag {
constexpr int kName = 1, kInputType = 2, kOutputType = 3, kOptions = 4, kClientStreaming = 5,
              kServerStreaming = 6;
}  // namespace method_tag
namespace enum_tag {
constexpr int kName = 1, kValue = 2, kOptions = 3, kReservedRange = 4, kReservedName = 5;
}
namespace enum_value_tag {
constexpr int kName = 1, kNumber = 2, kOptions = 3;
}
namespace range_tag {
// Shared by extension ranges and by the reserved ranges of messages and enums. Whether kEnd is
// inclusive depends on which of them is being written.
constexpr int kStart = 1, kEnd = 2, kOptions = 3;
}
namespace oneof_tag {
constexpr int kName = 1, kOptions = 2;
}  // namespace oneof_tag
namespace uninterpreted_tag {
constexpr int kName = 2, kIdentifierValue = 3, kPositiveIntValue = 4, kNegativeIntValue = 5,
              kDoubleValue = 6, kStringValue = 7, kAggregateValue = 8;
// Numbers inside one name-part record, which is why they start at 1 again.
constexpr int kNamePart = 1, kIsExtension = 2;
// uninterpreted_option in every options message.
constexpr int kOptionsField = 999;
}  // namespace uninterpreted_tag
namespace source_info_tag {
constexpr int kFileSourceCodeInfo = 9, kLocation = 1;
constexpr int kPath = 1, kSpan = 2, kLeadingComments = 3, kTrailingComments = 4,
              kLeadingDetachedComments = 6;
}  // namespace source_info_tag

// An option the generator does not interpret itself, as an
// UninterpretedOption: the name parts with their extension marks and the
// value in the one value field that fits it. The resolver checked the value.
WireWriter EncodeUninterpretedOption(const OptionSetting& setting) {
  using namespace uninterpreted_tag;
  WireWriter out;
  for (const OptionNamePart& part : setting.name_parts) {
    // Each part is a record of its own, since an option name can mix both sorts: an extension
    // followed by a plain field gives two kName records, marked 1 and then 0.
    WireWriter name;
    name.Bytes(kNamePart, part.text);
    name.Varint(kIsExtension, part.is_extension ? 1 : 0);
    out.Record(kName, name);
  }
  UninterpretedValue value;
  std::string ignored;
  // When evaluation fails, the record goes out with its name parts and no value; the error text is
  // dropped.
  if (!EvaluateUninterpreted(setting.value, &value, &ignored)) return out;
  switch (value.kind) {
    case UninterpretedValue::Kind::kIdentifier:
      out.Bytes(kIdentifierValue, value.text);
      break;
    case UninterpretedValue::Kind::kPositiveInt:
      out.Varint(kPositiveIntValue, value.positive_int);
      break;
    case UninterpretedValue::Kind::kNegativeInt:
      // The cast keeps the two's complement bits: -1 becomes 2^64 - 1, which takes ten bytes as a
      // varint.
      out.Varint(kNegativeIntValue, static_cast<uint64_t>(value.negative_int));
      break;
    case UninterpretedValue::Kind::kDouble: {
      uint64_t bits;
      // Copies the bit pattern. A cast would convert the number instead and lose its fraction; 1.0
      // has to go out as 0x3FF0000000000000.
      std::memcpy(&bits, &value.number, sizeof(bits));
      out.Fixed64(kDoubleValue, bits);
      break;
    }
    case UninterpretedValue::Kind::kString:
      out.Bytes(kStringValue, value.text);
      break;
    case UninterpretedValue::Kind::kAggregate:
      out.Bytes(kAggregateValue, value.text);
      break;
  }
  return out;
}

// The options record, members in field-number order. Empty when nothing is
// set. An option the generator does not know, cannot evaluate or sees set
// more than once is passed on uninterpreted, every setting of it, like a
// custom option: the runtime's builder interprets it and refuses what is
// wrong with it (the second setting of one option, say). The judge's form
// (kUninterpreted) passes every option so.
WireWriter EncodeOptions(OptionScope scope, const std::vector<OptionSetting>& settings,
                         BuiltInOptions built_in) {
  // A setting paired with its specification. Entries that reach the list have a non-null spec, and
  // the sort and the output loop rely on that.
  struct Entry {
    const OptionSpec* spec;
    OptionValue value;
  };
  std::vector<Entry> entries;
  std::vector<const OptionSetting*> uninterpreted;
  std::map<std::string, int> settings_per_name;
  // Counted in a pass of its own, because the first setting of a repeated option must already be
  // known as repeated when the next loop meets it. With a count of 2, both settings go out
  // uninterpreted.
  for (const OptionSetting& setting : settings) ++settings_per_name[setting.name];
  for (const OptionSetting& setting : settings) {
    const OptionSpec* spec = built_in == BuiltInOptions::kAsFields && setting.IsPlain()
                                 ? FindOption(scope, setting.name)
                                 : nullptr;
    Entry entry{spec, {}};
    std::string ignored;
    // The null test has to come first, as EvaluateOption is given *spec. In the kUninterpreted
    // form spec is null for every setting, so all of them take this branch.
    if (spec == nullptr || settings_per_name[setting.name] > 1 ||
        !EvaluateOption(*spec, setting.value, &entry.value, &ignored)) {
      uninterpreted.push_back(&setting);
      continue;
    }
    entries.push_back(std::move(entry));
  }
  // Source order gives way to number order: settings numbered 10 and 1 come out as 1 and 10.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.spec->number < b.spec->number;
  });
  WireWriter out;
  for (const Entry& entry : entries) {
    if (entry.spec->kind == OptionKind::kString) {
      out.Bytes(entry.spec->number, entry.value.bytes);
    } else {
      out.Varint(entry.spec->number, entry.value.varint);
    }
  }
  // Field 999 follows every option the schema knows.
  for (const OptionSetting* setting : uninterpreted) {
    // One record per setting, in source order, so a reader can still see that an option was set
    // twice and which setting came first.
    out.Record(uninterpreted_tag::kOptionsField, EncodeUninterpretedOption(*setting));
  }
  return out;
}

// Packed int32s, as SourceCodeInfo.Location stores its path and span.
void PackedInt32s(WireWriter* out, int number, const std::vector<int32_t>& values) {
  // The values share one tag and one length instead of having a tag each: the path {4, 0} under
  // number 1 becomes the bytes 0A 02 04 00.
  WireWriter packed;
  for (int32_t value : values) packed.RawInt32(value);
  out->Record(number, packed);
}

WireWriter EncodeSourceCodeInfo(const File& file) {
  using namespace source_info_tag;
  WireWriter info;
  for (const SourceLocation& location : file.locations) {
    WireWriter l;
    PackedInt32s(&l, kPath, location.path);
    PackedInt32s(&l, kSpan, location.span);
    // The flags decide, not the text, so a comment that is present but empty differs from no
    // comment.
    if (location.has_leading) l.Bytes(kLeadingComments, location.leading);
    if (location.has_trailing) l.Bytes(kTrailingComments, location.trailing);
    for (const std::string& detached : location.detached) {
      l.Bytes(kLeadingDetachedComments, detached);
    }
    info.Record(kLocation, l);
  }
  return info;
}

// Serves both ordinary fields and extensions. The caller passes oneof_index, negative for none,
// because the index of a tvx3 optional field is worked out in EncodeMessage and is not stored in
// the field.
WireWriter EncodeField(const Field& field, int oneof_index, BuiltInOptions built_in) {
  WireWriter out;
  out.Bytes(field_tag::kName, field.name);
  // A name the front end did not resolve goes in as written, for the
  // runtime's builder to resolve or refuse.
  if (field.extendee != nullptr) {
    // The leading dot marks a name as fully qualified, so pkg.M is written as .pkg.M and is not
    // looked up again relative to the enclosing scopes.
    out.Bytes(field_tag::kExtendee, "." + field.extendee->full_name);
  } else if (!field.extendee_name.empty()) {
    out.Bytes(field_tag::kExtendee, field.extendee_name);
  }
  out.Int32(field_tag::kNumber, static_cast<int32_t>(field.number));
  // Label and type go out as the numeric values of their enumerators, so those values must equal
  // the descriptor schema's numbers; renumbering either enum changes the output.
  out.Varint(field_tag::kLabel, static_cast<uint64_t>(field.label));
  if (field.type != FieldType::kUnresolved) {
    out.Varint(field_tag::kType, static_cast<uint64_t>(field.type));
  }
  // A scalar field matches none of these branches and gets no type name.
  if (field.message_type != nullptr) {
    out.Bytes(field_tag::kTypeName, "." + field.message_type->full_name);
  } else if (field.enum_type != nullptr) {
    out.Bytes(field_tag::kTypeName, "." + field.enum_type->full_name);
  } else if (field.type == FieldType::kUnresolved) {
    out.Bytes(field_tag::kTypeName, field.type_name);
  }
  if (field.has_default) out.Bytes(field_tag::kDefaultValue, field.default_text);
  WireWriter options = EncodeOptions(OptionScope::kField, field.options, built_in);
  if (!options.empty()) out.Record(field_tag::kOptions, options);
  // Index 0 is a real oneof, so the test is for a negative value, not for zero.
  if (oneof_index >= 0) out.Int32(field_tag::kOneofIndex, oneof_index);
  if (field.has_json_name) out.Bytes(field_tag::kJsonName, field.json_name);
  if (field.tvx3_optional) out.Varint(field_tag::kTvx3Optional, 1);
  return out;
}

WireWriter EncodeService(const Service& service, BuiltInOptions built_in) {
  WireWriter out;
  out.Bytes(service_tag::kName, service.name);
  for (const Method& method : service.methods) {
    WireWriter m;
    m.Bytes(method_tag::kName, method.name);
    // Both type names are written as the method holds them; unlike in EncodeField, no dot is added
    // here.
    m.Bytes(method_tag::kInputType, method.input_type);
    m.Bytes(method_tag::kOutputType, method.output_type);
    WireWriter options = EncodeOptions(OptionScope::kMethod, method.options, built_in);
    if (!options.empty()) m.Record(method_tag::kOptions, options);
    // Streaming flags are written only when set; a missing one reads as false.
    if (method.client_streaming) m.Varint(method_tag::kClientStreaming, 1);
    if (method.server_streaming) m.Varint(method_tag::kServerStreaming, 1);
    out.Record(service_tag::kMethod, m);
  }
  WireWriter options = EncodeOptions(OptionScope::kService, service.options, built_in);
  if (!options.empty()) out.Record(service_tag::kOptions, options);
  return out;
}

WireWriter EncodeEnum(const Enum& enumeration, BuiltInOptions built_in) {
  WireWriter out;
  out.Bytes(enum_tag::kName, enumeration.name);
  for (const EnumValue& value : enumeration.values) {
    WireWriter v;
    v.Bytes(enum_value_tag::kName, value.name);
    v.Int32(enum_value_tag::kNumber, static_cast<int32_t>(value.number));
    WireWriter options = EncodeOptions(OptionScope::kEnumValue, value.options, built_in);
    if (!options.empty()) v.Record(enum_value_tag::kOptions, options);
    out.Record(enum_tag::kValue, v);
  }
  WireWriter options = EncodeOptions(OptionScope::kEnum, enumeration.options, built_in);
  if (!options.empty()) out.Record(enum_tag::kOptions, options);
  // Enum reserved ranges are stored with both ends inclusive.
  for (const NumberRange& range : enumeration.reserved_ranges) {
    // EncodeRange does not fit here, as it adds one to the end: reserved 5 to 7 is written as 5,
    // 7. An exclusive end also could not express a range that runs up to the largest int32.
    WireWriter r;
    r.Int32(range_tag::kStart, static_cast<int32_t>(range.start));
    r.Int32(range_tag::kEnd, static_cast<int32_t>(range.end));
    out.Record(enum_tag::kReservedRange, r);
  }
  for (const std::string& name : enumeration.reserved_names) {
    out.Bytes(enum_tag::kReservedName, name);
  }
  return out;
}

// Message ranges are stored with an exclusive end.
WireWriter EncodeRange(const NumberRange& range) {
  WireWriter r;
  r.Int32(range_tag::kStart, static_cast<int32_t>(range.start));
  // NumberRange holds its last number, so 5 to 7 is written as 5, 8 and the single number 5 as 5,
  // 6. The end plus one must still fit in an int32.
  r.Int32(range_tag::kEnd, static_cast<int32_t>(range.end + 1));
  return r;
}

// The names a message's scope holds: its fields, extensions, oneofs, nested
// types, enums and their values.
std::set<std::string> NamesInScope(const Message& message) {
  std::set<std::string> names;
  for (const Field& field : message.fields) names.insert(field.name);
  for (const Field& extension : message.extensions) names.insert(extension.name);
  for (const Oneof& oneof : message.oneofs) names.insert(oneof.name);
  for (const auto& nested : message.nested) names.insert(nested->name);
  for (const auto& enumeration : message.enums) {
    names.insert(enumeration->name);
    // Enum values are siblings of their enum, so their names belong to the message's scope. Names
    // inside nested messages do not and are left out.
    for (const EnumValue& value : enumeration->values) names.insert(value.name);
  }
  return names;
}

// The oneof of a tvx3 optional field is "_<field>", with "X" put in front
// until no name of the scope (`taken`, which receives it) is the same.
std::string SyntheticOneofName(const std::string& field_name, std::set<std::string>* taken) {
  // For a field a in a scope that already has _a, the result is X_a, or XX_a if X_a is taken too.
  std::string name = "_" + field_name;
  while (taken->count(name) != 0) name = "X" + name;
  taken->insert(name);
  return name;
}

WireWriter EncodeMessage(const Message& message, BuiltInOptions built_in) {
  WireWriter out;
  out.Bytes(message_tag::kName, message.name);
  // A tvx3 optional field sits in a oneof of its own, after the declared ones.
  std::set<std::string> taken = NamesInScope(message);
  int synthetic_oneofs = 0;
  std::vector<std::string> synthetic_names;
  for (const Field& field : message.fields) {
    int oneof_index = field.oneof_index;
    if (field.tvx3_optional) {
      // With two declared oneofs, at 0 and 1, the first optional field gets index 2 and the next
      // one 3. Its name is queued at the same moment, so the declarations written later land at
      // exactly these positions.
      oneof_index = static_cast<int>(message.oneofs.size()) + synthetic_oneofs++;
      synthetic_names.push_back(SyntheticOneofName(field.name, &taken));
    }
    out.Record(message_tag::kField, EncodeField(field, oneof_index, built_in));
  }
  for (const auto& nested : message.nested) {
    out.Record(message_tag::kNestedType, EncodeMessage(*nested, built_in));
  }
  for (const auto& enumeration : message.enums) {
    out.Record(message_tag::kEnumType, EncodeEnum(*enumeration, built_in));
  }
  for (const NumberRange& range : message.extension_ranges) {
    WireWriter r = EncodeRange(range);
    WireWriter options = EncodeOptions(OptionScope::kExtensionRange, range.options, built_in);
    if (!options.empty()) r.Record(range_tag::kOptions, options);
    out.Record(message_tag::kExtensionRange, r);
  }
  for (const Field& extension : message.extensions) {
    // An extension cannot be a member of a oneof, hence the -1.
    out.Record(message_tag::kExtension, EncodeField(extension, -1, built_in));
  }
  WireWriter options = EncodeOptions(OptionScope::kMessage, message.options, built_in);
  if (!options.empty()) out.Record(message_tag::kOptions, options);
  // Fields refer to oneofs by position in this list. Declared ones must therefore come first, in
  // their stored order, and the synthetic ones after them.
  for (const Oneof& oneof : message.oneofs) {
    WireWriter o;
    o.Bytes(oneof_tag::kName, oneof.name);
    WireWriter options = EncodeOptions(OptionScope::kOneof, oneof.options, built_in);
    if (!options.empty()) o.Record(oneof_tag::kOptions, options);
    out.Record(message_tag::kOneofDecl, o);
  }
  for (const std::string& name : synthetic_names) {
    WireWriter o;
    o.Bytes(oneof_tag::kName, name);
    out.Record(message_tag::kOneofDecl, o);
  }
  for (const NumberRange& range : message.reserved_ranges) {
    out.Record(message_tag::kReservedRange, EncodeRange(range));
  }
  for (const std::string& name : message.reserved_names) {
    out.Bytes(message_tag::kReservedName, name);
  }
  return out;
}

}  // namespace

std::string EncodeDescription(const File& file, bool include_source_info,
                              BuiltInOptions built_in) {
  WireWriter out;
  out.Bytes(file_tag::kName, file.registered_path);
  if (!file.package.empty()) out.Bytes(file_tag::kPackage, file.package);
  for (const Import& import : file.imports) out.Bytes(file_tag::kDependency, import.path);
  for (const auto& message : file.messages) {
    out.Record(file_tag::kMessageType, EncodeMessage(*message, built_in));
  }
  for (const auto& enumeration : file.enums) {
    out.Record(file_tag::kEnumType, EncodeEnum(*enumeration, built_in));
  }
  for (const Service& service : file.services) {
    out.Record(file_tag::kService, EncodeService(service, built_in));
  }
  for (const Field& extension : file.extensions) {
    out.Record(file_tag::kExtension, EncodeField(extension, -1, built_in));
  }
  WireWriter options = EncodeOptions(OptionScope::kFile, file.options, built_in);
  if (!options.empty()) out.Record(file_tag::kOptions, options);
  // Number 9 places the source info between the options and the public dependencies.
  if (include_source_info) {
    out.Record(source_info_tag::kFileSourceCodeInfo, EncodeSourceCodeInfo(file));
  }
  // The entries are positions in the dependency list: if the first and third of three imports are
  // public, 0 and 2 are written. Public and weak imports need separate loops, because all entries
  // numbered 10 go before those numbered 11.
  for (size_t i = 0; i < file.imports.size(); ++i) {
    if (file.imports[i].is_public) out.Int32(file_tag::kPublicDependency, static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < file.imports.size(); ++i) {
    if (file.imports[i].is_weak) out.Int32(file_tag::kWeakDependency, static_cast<int32_t>(i));
  }
  // Only tvx3 is named; for any other syntax the member is left out.
  if (file.syntax == Syntax::kTvx3) out.Bytes(file_tag::kSyntax, "tvx3");
  return out.bytes();
}

void DescriptionBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  for (const File* file : targets) {
    // The callable holds the file by pointer, so the schema must stay alive until it has run. The
    // flag is copied, which frees the callable from needing this backend object.
    outputs->AddGenerated(out_dir_ + "/" + file->registered_path + ".bin",
                          [file, source_info = include_source_info_] {
                            return EncodeDescription(*file, source_info);
                          });
  }
}

}  // namespace tvxgen
