// The schema model: what a .tvx file declares, as the parser reads it, plus
// the facts the resolver fills in (full names, field types, the types fields
// refer to). Back ends read only resolved files.
#ifndef TOOLS_TVXGEN_SCHEMA_H_
#define TOOLS_TVXGEN_SCHEMA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

// Field types, numbered as in the descriptor schema's FieldDescriptorTvx.Type.
enum class FieldType {
  kUnresolved = 0,
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUint64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kGroup = 10,
  kMessage = 11,
  kBytes = 12,
  kUint32 = 13,
  kEnum = 14,
  kSfixed32 = 15,
  kSfixed64 = 16,
  kSint32 = 17,
  kSint64 = 18,
};

// Labels, numbered as in FieldDescriptorTvx.Label.
enum class Label { kOptional = 1, kRequired = 2, kRepeated = 3 };

enum class Syntax { kTvx2, kTvx3 };

// A constant as written in the schema: an option value or a default.
struct Constant {
  // kAggregate: a message value in braces, only in option settings.
  enum class Kind { kIdentifier, kInteger, kFloat, kString, kAggregate };
  Kind kind = Kind::kIdentifier;
  bool negative = false;  // a leading '-'
  // Identifier or number text; decoded bytes for kString; for kAggregate the
  // text between the braces as written, trimmed of surrounding blanks.
  std::string text;
  SourcePos pos;
  SourcePos text_pos;  // kAggregate: where `text` begins
};

// One dotted part of an option name; a part in parentheses names an
// extension of the options message (a custom option).
struct OptionNamePart {
  std::string text;
  bool is_extension = false;
};

struct OptionSetting {
  std::string name;  // as written, parts joined by "." with their parentheses
  std::vector<OptionNamePart> name_parts;
  Constant value;
  SourcePos pos;

  // A single plain name is an option of the descriptor schema that the
  // generator interprets itself; any other name (a custom option, a field
  // inside an option) is passed on uninterpreted.
  bool IsPlain() const { return name_parts.size() == 1 && !name_parts[0].is_extension; }

  // How many settings of its list, this one and those before it, are not
  // plain: the parser numbers the place of the next uninterpreted setting
  // from the last one's count instead of walking the whole list again.
  int32_t not_plain_through = 0;
};

// One entry of a file's source-code info.
struct SourceLocation {
  std::vector<int32_t> path;
  std::vector<int32_t> span;  // 0-based; three numbers when on one line
  bool has_leading = false;
  std::string leading;
  bool has_trailing = false;
  std::string trailing;
  std::vector<std::string> detached;
};

struct Message;
struct Enum;
struct File;

// A range of field numbers, both ends inclusive as written.
struct NumberRange {
  int64_t start = 0;
  int64_t end = 0;
  bool end_is_max = false;  // written as "max"
  // Extension ranges only: the options in brackets after the statement's
  // ranges, which every range of that statement carries.
  std::vector<OptionSetting> options;
  SourcePos pos;
};

struct Field {
  std::string name;
  int64_t number = 0;
  Label label = Label::kOptional;
  bool label_written = false;
  std::string type_name;  // as written, for message and enum references
  FieldType type = FieldType::kUnresolved;
  bool has_default = false;
  Constant default_value;
  bool has_json_name = false;
  std::string json_name;
  std::vector<OptionSetting> options;  // field options other than default and json_name
  int oneof_index = -1;   // the declared oneof holding the field, or -1
  std::string oneof_name;  // that oneof's name
  bool tvx3_optional = false;
  Message* group = nullptr;  // the group's own type, for group fields
  std::string extendee_name;  // as written, for extensions
  SourcePos pos;
  SourcePos type_pos;
  SourcePos number_pos;

  // Filled by the resolver.
  std::string full_name;
  const Message* message_type = nullptr;  // message and group fields
  const Enum* enum_type = nullptr;
  const Message* extendee = nullptr;
  std::string default_text;  // the descriptor's default_value text
  // For singular scalars: whether the field's unset value is all zero bits
  // (no declared default and, for an enum, a first value of 0; or a declared
  // default of 0, 0.0 or false).
  bool default_is_zero = true;
  // Set by the pool judge: the runtime stores the field as a map. The
  // parser reads map<key, value> as a repeated field of a nested entry type
  // with map_entry set, and an entry type declared by hand is taken alike.
  bool is_map = false;

  bool is_repeated() const { return label == Label::kRepeated; }
};

struct Oneof {
  std::string name;
  std::vector<OptionSetting> options;
  SourcePos pos;
};

struct EnumValue {
  std::string name;
  int64_t number = 0;
  std::vector<OptionSetting> options;
  SourcePos pos;
};

struct Enum {
  std::string name;
  std::string full_name;
  std::vector<EnumValue> values;
  std::vector<OptionSetting> options;
  std::vector<NumberRange> reserved_ranges;
  std::vector<std::string> reserved_names;
  const Message* parent = nullptr;  // the type it is nested in, null at top level
  const File* file = nullptr;
  SourcePos pos;
};

struct Message {
  std::string name;
  std::string full_name;
  std::vector<Field> fields;  // declaration order
  std::vector<std::unique_ptr<Message>> nested;  // declaration order, groups included
  std::vector<std::unique_ptr<Enum>> enums;
  std::vector<Field> extensions;  // extensions declared in this type's scope
  std::vector<NumberRange> extension_ranges;
  std::vector<NumberRange> reserved_ranges;
  std::vector<std::string> reserved_names;
  std::vector<Oneof> oneofs;
  std::vector<OptionSetting> options;
  const Message* parent = nullptr;
  const File* file = nullptr;
  bool is_group = false;
  SourcePos pos;
};

// One rpc of a service: its request and response types and whether each
// side streams.
struct Method {
  std::string name;
  std::string input_type_name;   // as written
  std::string output_type_name;  // as written
  bool client_streaming = false;
  bool server_streaming = false;
  std::vector<OptionSetting> options;
  SourcePos pos;
  SourcePos input_pos;
  SourcePos output_pos;

  // Filled by the resolver: the full names the description carries, with
  // their leading dot; the name as written when it does not resolve to a
  // message, for the runtime's builder to refuse.
  std::string input_type;
  std::string output_type;
};

// A service: described, registered with the file, and given no code.
struct Service {
  std::string name;
  std::string full_name;
  std::vector<Method> methods;
  std::vector<OptionSetting> options;
  SourcePos pos;
};

struct Import {
  std::string path;  // as written; once loaded, the registered path it names
  bool is_public = false;
  bool is_weak = false;
  SourcePos pos;
  const File* file = nullptr;  // filled by the loader
};

struct File {
  std::string registered_path;  // the name inside the description
  std::string display_path;     // the path shown in diagnostics
  Syntax syntax = Syntax::kTvx2;
  bool syntax_written = false;
  std::string package;
  SourcePos package_pos;  // of the package statement, when there is one
  std::vector<Import> imports;
  std::vector<OptionSetting> options;
  std::vector<std::unique_ptr<Message>> messages;  // top level, groups included
  std::vector<std::unique_ptr<Enum>> enums;
  std::vector<Field> extensions;  // file-level extensions
  std::vector<Service> services;
  // Where each element was written, in the order the parser met them.
  std::vector<SourceLocation> locations;
};

// The largest field number.
constexpr int64_t kMaxFieldNumber = 536870911;
// The largest extension number of a message-set type.
constexpr int64_t kMaxMessageSetNumber = 2147483646;

// Whether the type carries message_set_wire_format = true.
bool IsMessageSet(const Message& message);

// Every message type of a file in post-order: for each top-level type in
// declaration order, its nested types (recursively) and then the type
// itself. A type's index in this list is its table index.
std::vector<const Message*> PostOrderMessages(const File& file);

// Every extension the file declares: those at its top level, then those in
// its types (a type's before its nested types').
std::vector<const Field*> ExtensionsOf(const File& file);

// The descriptor name of a scalar type word ("int32" ...), or kUnresolved.
FieldType ScalarTypeFromWord(const std::string& word);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SCHEMA_H_
