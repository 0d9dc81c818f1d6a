#include "tools/tvxgen/resolver.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "tools/tvxgen/options.h"

namespace tvxgen {

namespace {

std::string Join(const std::string& scope, const std::string& name) {
  return scope.empty() ? name : scope + "." + name;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// FNV-1a over the bytes, continuing from `hash`: the hash of a longer name
// follows from that of its prefix.
constexpr uint64_t kEmptyNameHash = 0xcbf29ce484222325ull;
uint64_t HashName(std::string_view text, uint64_t hash = kEmptyNameHash) {
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

// The hash of Join(scope, name), given the hash of scope.
uint64_t HashJoined(std::string_view scope, uint64_t scope_hash, std::string_view name) {
  return scope.empty() ? HashName(name) : HashName(name, HashName(".", scope_hash));
}

// Field numbers the runtime keeps for itself; no field or extension may
// take one.
constexpr int64_t kFirstReservedNumber = 19000;
constexpr int64_t kLastReservedNumber = 19999;

bool IsReservedNumber(int64_t number) {
  return number >= kFirstReservedNumber && number <= kLastReservedNumber;
}

std::string ReservedNumberError(const Field& field) {
  return "field number " + std::to_string(field.number) + " of \"" + field.name +
         "\" is reserved for the tarvex library implementation (" +
         std::to_string(kFirstReservedNumber) + " to " + std::to_string(kLastReservedNumber) + ")";
}

bool IsScalar(FieldType type) {
  return type != FieldType::kMessage && type != FieldType::kGroup &&
         type != FieldType::kString && type != FieldType::kBytes &&
         type != FieldType::kUnresolved;
}

}  // namespace

std::string FormatDoubleShortest(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (std::isnan(value)) return "nan";
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%.*g", 15, value);
  if (std::strtod(buffer, nullptr) != value) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", 17, value);
  }
  return buffer;
}

std::string FormatFloatShortest(float value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (std::isnan(value)) return "nan";
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%.*g", 6, static_cast<double>(value));
  char* end = nullptr;
  errno = 0;
  float back = std::strtof(buffer, &end);
  if (buffer[0] == '\0' || *end != '\0' || back != value || errno != 0) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", 9, static_cast<double>(value));
  }
  return buffer;
}

std::string EscapeBytesCStyle(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 32 && c < 127) {
          out += static_cast<char>(c);
        } else {
          char octal[5];
          std::snprintf(octal, sizeof(octal), "\\%03o", c);
          out += octal;
        }
    }
  }
  return out;
}

void Resolver::Error(const File& file, SourcePos pos, std::string message) {
  diagnostics_->Add(file.display_path, pos, std::move(message));
}

bool Resolver::ResolveAll() {
  const size_t before = diagnostics_->size();
  for (File* file : files_) DeclareFile(file);
  for (File* file : files_) {
    CheckOptions(*file, file->options, static_cast<int>(OptionScope::kFile),
                 Join(file->package, "dummy"));
    for (auto& enumeration : file->enums) CheckEnum(*file, *enumeration);
    for (auto& message : file->messages) ResolveMessage(file, message.get());
    for (Field& extension : file->extensions) ResolveExtension(file, &extension, file->package);
  }
  // As in the runtime, options are interpreted, and the whole-file rules
  // checked, only in files that built.
  if (diagnostics_->size() == before) CheckPendingOptions();
  if (diagnostics_->size() == before) {
    for (File* file : files_) CheckBuilderRules(*file);
  }
  return diagnostics_->size() == before;
}

const Resolver::Symbol* Resolver::FindSymbol(std::string_view scope, std::string_view name,
                                             uint64_t hash) const {
  const size_t size = scope.empty() ? name.size() : scope.size() + 1 + name.size();
  auto [first, last] = symbols_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    std::string_view candidate = it->second.name;
    if (candidate.size() != size) continue;
    if (scope.empty() ? candidate == name
                      : candidate.substr(0, scope.size()) == scope &&
                            candidate[scope.size()] == '.' &&
                            candidate.substr(scope.size() + 1) == name) {
      return &it->second.symbol;
    }
  }
  return nullptr;
}

const Resolver::Symbol* Resolver::FindSymbol(std::string_view full_name) const {
  return FindSymbol(std::string_view(), full_name, HashName(full_name));
}

bool Resolver::AddSymbol(const std::string& full_name, const Symbol& symbol, const File& file,
                         SourcePos pos) {
  const uint64_t hash = HashName(full_name);
  if (const Symbol* existing = FindSymbol(std::string_view(), full_name, hash)) {
    std::string where = existing->file == &file
                            ? std::string()
                            : " in " + Quoted(existing->file->registered_path);
    Error(file, pos, Quoted(full_name) + " is already defined" + where);
    return false;
  }
  names_.push_back(full_name);
  symbols_.emplace(hash, SymbolEntry{names_.back(), symbol});
  return true;
}

void Resolver::DeclarePackage(File* file) {
  const std::string_view package = file->package;
  // Another file of the same package entered every level already.
  if (const Symbol* whole = FindSymbol(package);
      whole != nullptr && whole->kind == Symbol::Kind::kPackage) {
    return;
  }
  // Each level, outermost first, with its hash carried from the level
  // before; no level's name is copied.
  uint64_t hash = kEmptyNameHash;
  for (size_t end = 0; end <= package.size(); ++end) {
    if (end < package.size() && package[end] != '.') {
      hash = HashName(package.substr(end, 1), hash);
      continue;
    }
    const std::string_view level = package.substr(0, end);
    if (const Symbol* existing = FindSymbol(std::string_view(), level, hash)) {
      if (existing->kind != Symbol::Kind::kPackage) {
        std::string where = existing->file == file
                                ? std::string()
                                : " in " + Quoted(existing->file->registered_path);
        Error(*file, SourcePos{1, 1}, Quoted(std::string(level)) + " is already defined" + where);
      }
    } else {
      Symbol symbol;
      symbol.kind = Symbol::Kind::kPackage;
      symbol.file = file;
      symbols_.emplace(hash, SymbolEntry{level, symbol});
    }
    if (end < package.size()) hash = HashName(".", hash);
  }
}

void Resolver::DeclareFile(File* file) {
  if (!file->package.empty()) DeclarePackage(file);
  for (auto& message : file->messages) DeclareMessage(file, message.get(), file->package);
  for (auto& enumeration : file->enums) DeclareEnum(file, enumeration.get(), file->package);
  for (Field& extension : file->extensions) {
    extension.full_name = Join(file->package, extension.name);
    Symbol symbol;
    symbol.kind = Symbol::Kind::kField;
    symbol.field = &extension;
    symbol.file = file;
    AddSymbol(extension.full_name, symbol, *file, extension.pos);
  }
}

void Resolver::DeclareMessage(File* file, Message* message, const std::string& scope) {
  message->full_name = Join(scope, message->name);
  Symbol symbol;
  symbol.kind = Symbol::Kind::kMessage;
  symbol.message = message;
  symbol.file = file;
  AddSymbol(message->full_name, symbol, *file, message->pos);
  // In a message-set type "max" is the largest message-set number. Done here,
  // before any extension is checked against the ranges.
  if (IsMessageSet(*message)) {
    for (NumberRange& range : message->extension_ranges) {
      if (range.end_is_max) range.end = kMaxMessageSetNumber;
    }
  }
  for (auto& nested : message->nested) DeclareMessage(file, nested.get(), message->full_name);
  for (auto& enumeration : message->enums) {
    DeclareEnum(file, enumeration.get(), message->full_name);
  }
  std::map<std::string, const Field*> names;
  for (Field& field : message->fields) {
    field.full_name = Join(message->full_name, field.name);
    if (!names.emplace(field.name, &field).second) {
      Error(*file, field.pos,
            "duplicate field name " + Quoted(field.name) + " in " + Quoted(message->full_name));
      continue;
    }
    Symbol field_symbol;
    field_symbol.kind = Symbol::Kind::kField;
    field_symbol.field = &field;
    field_symbol.file = file;
    AddSymbol(field.full_name, field_symbol, *file, field.pos);
  }
  for (Field& extension : message->extensions) {
    extension.full_name = Join(message->full_name, extension.name);
    Symbol field_symbol;
    field_symbol.kind = Symbol::Kind::kField;
    field_symbol.field = &extension;
    field_symbol.file = file;
    AddSymbol(extension.full_name, field_symbol, *file, extension.pos);
  }
  for (const Oneof& oneof : message->oneofs) {
    Symbol oneof_symbol;
    oneof_symbol.kind = Symbol::Kind::kField;
    oneof_symbol.file = file;
    AddSymbol(Join(message->full_name, oneof.name), oneof_symbol, *file, oneof.pos);
  }
}

void Resolver::DeclareEnum(File* file, Enum* enumeration, const std::string& scope) {
  enumeration->full_name = Join(scope, enumeration->name);
  Symbol symbol;
  symbol.kind = Symbol::Kind::kEnum;
  symbol.enumeration = enumeration;
  symbol.file = file;
  AddSymbol(enumeration->full_name, symbol, *file, enumeration->pos);
  // Enum values are siblings of their enum, as in C++.
  for (const EnumValue& value : enumeration->values) {
    Symbol value_symbol;
    value_symbol.kind = Symbol::Kind::kEnumValue;
    value_symbol.enumeration = enumeration;
    value_symbol.file = file;
    AddSymbol(Join(scope, value.name), value_symbol, *file, value.pos);
  }
}

const std::set<const File*>& Resolver::VisibleFiles(const File* file) {
  auto found = visible_.find(file);
  if (found != visible_.end()) return found->second;
  std::set<const File*> visible{file};
  // Direct imports, plus whatever those re-export through public imports.
  std::vector<const File*> pending;
  for (const Import& import : file->imports) {
    if (import.file != nullptr) pending.push_back(import.file);
  }
  while (!pending.empty()) {
    const File* next = pending.back();
    pending.pop_back();
    if (!visible.insert(next).second) continue;
    for (const Import& import : next->imports) {
      if (import.is_public && import.file != nullptr) pending.push_back(import.file);
    }
  }
  return visible_[file] = std::move(visible);
}

const Resolver::Symbol* Resolver::LookupType(const File& file, const std::string& name,
                                             const std::string& scope, SourcePos pos) {
  const Symbol* symbol = nullptr;
  std::string full_name;
  if (!name.empty() && name[0] == '.') {
    full_name = name.substr(1);
    symbol = FindSymbol(full_name);
  } else {
    // The first component is looked up from the innermost scope outwards;
    // the rest of the name must then exist below what it found. The hash of
    // every enclosing scope comes from one pass over the scope, so a deep
    // scope costs linear time, not a new string per level.
    const std::string_view first = std::string_view(name).substr(0, name.find('.'));
    std::vector<uint64_t> scope_hashes;  // [k]: hash of the scope's first k bytes, at dots
    std::vector<size_t> scope_ends;
    uint64_t hash = kEmptyNameHash;
    for (size_t i = 0; i <= scope.size(); ++i) {
      if (i == scope.size() || scope[i] == '.') {
        scope_ends.push_back(i);
        scope_hashes.push_back(hash);
      }
      if (i < scope.size()) hash = HashName(std::string_view(&scope[i], 1), hash);
    }
    for (size_t level = scope_ends.size() + 1; level-- > 0;) {
      // Levels run from the whole scope out to the empty one.
      const std::string_view current =
          level == 0 ? std::string_view() : std::string_view(scope).substr(0, scope_ends[level - 1]);
      const uint64_t current_hash = level == 0 ? kEmptyNameHash : scope_hashes[level - 1];
      const Symbol* found = FindSymbol(current, first, HashJoined(current, current_hash, first));
      if (found != nullptr && found->kind != Symbol::Kind::kField &&
          found->kind != Symbol::Kind::kEnumValue) {
        full_name = Join(std::string(current), name);
        symbol = FindSymbol(full_name);
        break;
      }
    }
  }
  if (symbol == nullptr || (symbol->kind != Symbol::Kind::kMessage &&
                            symbol->kind != Symbol::Kind::kEnum)) {
    if (symbol != nullptr) {
      Error(file, pos, Quoted(name) + " is not a message or enum type");
    } else {
      Error(file, pos, "unknown type " + Quoted(name));
    }
    return nullptr;
  }
  if (VisibleFiles(&file).count(symbol->file) == 0) {
    Error(file, pos,
          Quoted(name) + " is defined in " + Quoted(symbol->file->registered_path) +
              ", which is not imported by " + Quoted(file.registered_path));
    return nullptr;
  }
  return symbol;
}

void Resolver::CheckOptions(const File& file, const std::vector<OptionSetting>& options,
                            int scope, const std::string& name_scope) {
  std::set<std::string> seen;
  const int element = option_elements_++;
  for (const OptionSetting& option : options) {
    if (!option.IsPlain()) {
      // Passed on uninterpreted: the pool that builds the description
      // resolves the name; only the value's form is checked here.
      UninterpretedValue value;
      std::string error;
      if (!EvaluateUninterpreted(option.value, &value, &error)) {
        Error(file, option.value.pos, error);
      } else {
        pending_options_.push_back({&file, &option, scope, name_scope, element});
      }
      continue;
    }
    const OptionSpec* spec = FindOption(static_cast<OptionScope>(scope), option.name);
    if (spec == nullptr) {
      Error(file, option.pos, "unknown option " + Quoted(option.name));
      continue;
    }
    if (!seen.insert(option.name).second) {
      Error(file, option.pos, "option " + Quoted(option.name) + " is set twice");
      continue;
    }
    OptionValue value;
    std::string error;
    if (!EvaluateOption(*spec, option.value, &value, &error)) {
      Error(file, option.value.pos, error);
    }
  }
}

void Resolver::CheckRanges(const File& file, const Message& message) {
  // A message-set type takes extension numbers up to the int32 limit; "max"
  // means that limit there.
  const int64_t extension_max = IsMessageSet(message) ? kMaxMessageSetNumber : kMaxFieldNumber;
  auto check = [&](const std::vector<NumberRange>& ranges, const char* what, int64_t max) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      const NumberRange& r = ranges[i];
      if (r.start < 1 || r.end > max || r.start > r.end) {
        Error(file, r.pos, std::string(what) + " " + std::to_string(r.start) + " to " +
                               std::to_string(r.end) + " is not a valid range of field numbers");
        continue;
      }
      for (size_t j = 0; j < i; ++j) {
        if (r.start <= ranges[j].end && ranges[j].start <= r.end) {
          Error(file, r.pos, std::string(what) + " " + std::to_string(r.start) + " to " +
                                 std::to_string(r.end) + " overlaps " +
                                 std::to_string(ranges[j].start) + " to " +
                                 std::to_string(ranges[j].end));
          break;
        }
      }
    }
  };
  check(message.extension_ranges, "extension range", extension_max);
  check(message.reserved_ranges, "reserved range", kMaxFieldNumber);
  for (const NumberRange& e : message.extension_ranges) {
    for (const NumberRange& r : message.reserved_ranges) {
      if (e.start <= r.end && r.start <= e.end) {
        Error(file, e.pos, "extension range " + std::to_string(e.start) + " to " +
                               std::to_string(e.end) + " overlaps a reserved range");
        break;
      }
    }
  }
}

void Resolver::ResolveMessage(File* file, Message* message) {
  CheckOptions(*file, message->options, static_cast<int>(OptionScope::kMessage),
               message->full_name);
  CheckRanges(*file, *message);
  std::set<std::string> reserved_names;
  for (const std::string& name : message->reserved_names) {
    if (!reserved_names.insert(name).second) {
      Error(*file, message->pos, "field name " + Quoted(name) + " is reserved twice");
    }
  }
  std::map<int64_t, const Field*> numbers;
  for (Field& field : message->fields) {
    if (field.number < 1 || field.number > kMaxFieldNumber) {
      Error(*file, field.pos,
            "field number " + std::to_string(field.number) + " of " + Quoted(field.name) +
                " is outside 1 to " + std::to_string(kMaxFieldNumber));
    } else if (IsReservedNumber(field.number)) {
      Error(*file, field.pos, ReservedNumberError(field));
    } else if (auto [it, inserted] = numbers.emplace(field.number, &field); !inserted) {
      Error(*file, field.pos,
            "field number " + std::to_string(field.number) + " of " + Quoted(field.name) +
                " is already used by " + Quoted(it->second->name) + " in " +
                Quoted(message->full_name));
    } else {
      for (const NumberRange& r : message->reserved_ranges) {
        if (field.number >= r.start && field.number <= r.end) {
          Error(*file, field.pos,
                "field number " + std::to_string(field.number) + " of " + Quoted(field.name) +
                    " is reserved");
        }
      }
      for (const NumberRange& r : message->extension_ranges) {
        if (field.number >= r.start && field.number <= r.end) {
          Error(*file, field.pos,
                "field number " + std::to_string(field.number) + " of " + Quoted(field.name) +
                    " lies in an extension range");
        }
      }
    }
    for (const std::string& name : message->reserved_names) {
      if (field.name == name) Error(*file, field.pos, "field name " + Quoted(name) + " is reserved");
    }
    ResolveField(file, &field, message->full_name);
  }
  for (auto& nested : message->nested) ResolveMessage(file, nested.get());
  for (auto& enumeration : message->enums) CheckEnum(*file, *enumeration);
  for (Field& extension : message->extensions) {
    ResolveExtension(file, &extension, message->full_name);
  }
}

void Resolver::CheckEnum(const File& file, const Enum& enumeration) {
  CheckOptions(file, enumeration.options, static_cast<int>(OptionScope::kEnum),
               enumeration.full_name);
  // Enum values are siblings of their enum.
  const size_t enum_dot = enumeration.full_name.rfind('.');
  const std::string value_scope =
      enum_dot == std::string::npos ? std::string() : enumeration.full_name.substr(0, enum_dot);
  if (enumeration.values.empty()) {
    Error(file, enumeration.pos, "enum " + Quoted(enumeration.full_name) + " has no values");
    return;
  }
  if (file.syntax == Syntax::kTvx3 && enumeration.values.front().number != 0) {
    Error(file, enumeration.values.front().pos,
          "the first value of a tvx3 enum must be 0 (" + Quoted(enumeration.full_name) + ")");
  }
  for (const NumberRange& r : enumeration.reserved_ranges) {
    if (r.start < std::numeric_limits<int32_t>::min() ||
        r.end > std::numeric_limits<int32_t>::max() || r.start > r.end) {
      Error(file, r.pos, "reserved range " + std::to_string(r.start) + " to " +
                             std::to_string(r.end) + " is not a valid range of enum numbers");
    }
  }
  for (size_t i = 0; i < enumeration.reserved_ranges.size(); ++i) {
    const NumberRange& r = enumeration.reserved_ranges[i];
    for (size_t j = 0; j < i; ++j) {
      const NumberRange& earlier = enumeration.reserved_ranges[j];
      if (r.start <= earlier.end && earlier.start <= r.end) {
        Error(file, r.pos, "reserved range " + std::to_string(r.start) + " to " +
                               std::to_string(r.end) + " overlaps " +
                               std::to_string(earlier.start) + " to " +
                               std::to_string(earlier.end));
        break;
      }
    }
  }
  std::set<std::string> reserved_names;
  for (const std::string& name : enumeration.reserved_names) {
    if (!reserved_names.insert(name).second) {
      Error(file, enumeration.pos, "enum value name " + Quoted(name) + " is reserved twice");
    }
  }
  bool allow_alias = false;
  for (const OptionSetting& option : enumeration.options) {
    if (option.name == "allow_alias" && option.value.text == "true") allow_alias = true;
  }
  std::map<int64_t, const EnumValue*> numbers;
  for (const EnumValue& value : enumeration.values) {
    CheckOptions(file, value.options, static_cast<int>(OptionScope::kEnumValue),
                 Join(value_scope, value.name));
    auto [it, inserted] = numbers.emplace(value.number, &value);
    if (!inserted && !allow_alias) {
      Error(file, value.pos,
            "enum value " + Quoted(value.name) + " reuses the number " +
                std::to_string(value.number) + " of " + Quoted(it->second->name) +
                " (set allow_alias to allow it)");
    }
    if (reserved_names.count(value.name) != 0) {
      Error(file, value.pos, "enum value name " + Quoted(value.name) + " is reserved");
    }
    for (const NumberRange& r : enumeration.reserved_ranges) {
      if (value.number >= r.start && value.number <= r.end) {
        Error(file, value.pos, "enum value " + Quoted(value.name) + " uses a reserved number");
      }
    }
  }
}

void Resolver::ResolveField(File* file, Field* field, const std::string& scope) {
  CheckOptions(*file, field->options, static_cast<int>(OptionScope::kField), field->full_name);
  if (field->type == FieldType::kGroup) {
    if (file->syntax == Syntax::kTvx3) {
      Error(*file, field->type_pos, "groups are not allowed in tvx3");
    }
    field->message_type = field->group;
  } else if (field->type == FieldType::kUnresolved) {
    const Symbol* symbol = LookupType(*file, field->type_name, scope, field->type_pos);
    if (symbol == nullptr) return;
    if (symbol->kind == Symbol::Kind::kMessage) {
      field->type = FieldType::kMessage;
      field->message_type = symbol->message;
    } else {
      field->type = FieldType::kEnum;
      field->enum_type = symbol->enumeration;
    }
  }
  if (IsDeclaredPacked(*field) &&
      (!field->is_repeated() || !IsScalar(field->type))) {
    Error(*file, field->pos,
          "packed applies only to repeated fields of scalar types (" + Quoted(field->name) + ")");
  }
  for (const OptionSetting& option : field->options) {
    if (option.IsPlain() && option.name == "lazy" && option.value.text == "true" &&
        field->type != FieldType::kMessage) {
      Error(*file, option.pos, "lazy applies only to message fields (" + Quoted(field->name) + ")");
    }
  }
  if (field->has_json_name && !field->extendee_name.empty()) {
    Error(*file, field->pos, "extensions take no json_name");
  }
  ResolveDefault(*file, field);
}

void Resolver::ResolveExtension(File* file, Field* field, const std::string& scope) {
  if (field->label == Label::kRequired) {
    Error(*file, field->pos, "extension " + Quoted(field->name) + " cannot be required");
  }
  if (field->number < 1 || field->number > kMaxMessageSetNumber) {
    Error(*file, field->pos,
          "field number " + std::to_string(field->number) + " of " + Quoted(field->name) +
              " is outside 1 to " + std::to_string(kMaxMessageSetNumber));
  } else if (IsReservedNumber(field->number)) {
    Error(*file, field->pos, ReservedNumberError(*field));
  }
  const Symbol* extendee = LookupType(*file, field->extendee_name, scope, field->pos);
  if (extendee != nullptr && extendee->kind != Symbol::Kind::kMessage) {
    Error(*file, field->pos, Quoted(field->extendee_name) + " is not a message type");
    extendee = nullptr;
  }
  if (extendee != nullptr) {
    field->extendee = extendee->message;
    bool in_range = false;
    for (const NumberRange& r : extendee->message->extension_ranges) {
      if (field->number >= r.start && field->number <= r.end) in_range = true;
    }
    if (!in_range) {
      Error(*file, field->pos,
            Quoted(extendee->message->full_name) + " does not declare " +
                std::to_string(field->number) + " as an extension number");
    }
    auto [it, inserted] = extension_numbers_.emplace(
        std::make_pair(extendee->message->full_name, field->number), field);
    if (!inserted) {
      Error(*file, field->pos,
            "extension number " + std::to_string(field->number) + " of " +
                Quoted(extendee->message->full_name) + " is already used by " +
                Quoted(it->second->full_name));
    }
  }
  ResolveField(file, field, scope);
}

void Resolver::ResolveDefault(const File& file, Field* field) {
  if (!field->has_default) {
    field->default_is_zero = true;
    if (field->type == FieldType::kEnum && field->enum_type != nullptr &&
        !field->enum_type->values.empty()) {
      field->default_is_zero = field->enum_type->values.front().number == 0;
    }
    return;
  }
  const Constant& value = field->default_value;
  const SourcePos pos = value.pos;
  if (file.syntax == Syntax::kTvx3) {
    Error(file, pos, "explicit default values are not allowed in tvx3");
    return;
  }
  if (field->is_repeated()) {
    Error(file, pos, "repeated fields can't have default values");
    return;
  }
  auto bad = [&](const std::string& expected) {
    Error(file, pos, "default of " + Quoted(field->name) + " must be " + expected);
  };
  switch (field->type) {
    case FieldType::kInt32:
    case FieldType::kSint32:
    case FieldType::kSfixed32:
    case FieldType::kInt64:
    case FieldType::kSint64:
    case FieldType::kSfixed64:
    case FieldType::kUint32:
    case FieldType::kFixed32:
    case FieldType::kUint64:
    case FieldType::kFixed64: {
      const bool is_signed = field->type == FieldType::kInt32 || field->type == FieldType::kSint32 ||
                             field->type == FieldType::kSfixed32 ||
                             field->type == FieldType::kInt64 || field->type == FieldType::kSint64 ||
                             field->type == FieldType::kSfixed64;
      const bool is_32 = field->type == FieldType::kInt32 || field->type == FieldType::kSint32 ||
                         field->type == FieldType::kSfixed32 || field->type == FieldType::kUint32 ||
                         field->type == FieldType::kFixed32;
      uint64_t magnitude = 0;
      if (value.kind != Constant::Kind::kInteger || !ParseMagnitude(value.text, &magnitude)) {
        bad("an integer");
        return;
      }
      uint64_t limit;
      if (is_signed) {
        limit = is_32 ? (value.negative ? 0x80000000ull : 0x7fffffffull)
                      : (value.negative ? 0x8000000000000000ull : 0x7fffffffffffffffull);
      } else {
        if (value.negative && magnitude != 0) {
          bad("an unsigned integer");
          return;
        }
        limit = is_32 ? 0xffffffffull : std::numeric_limits<uint64_t>::max();
      }
      if (magnitude > limit) {
        bad("an integer within the range of its type");
        return;
      }
      field->default_is_zero = magnitude == 0;
      if (is_signed && value.negative && magnitude != 0) {
        field->default_text = "-" + std::to_string(magnitude);
      } else {
        field->default_text = std::to_string(magnitude);
      }
      return;
    }
    case FieldType::kFloat:
    case FieldType::kDouble: {
      double number;
      if (value.kind == Constant::Kind::kIdentifier && (value.text == "inf" || value.text == "nan")) {
        number = value.text == "inf" ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
      } else if (value.kind == Constant::Kind::kInteger) {
        uint64_t magnitude = 0;
        if (!ParseMagnitude(value.text, &magnitude)) {
          bad("a number");
          return;
        }
        number = static_cast<double>(magnitude);
      } else if (value.kind == Constant::Kind::kFloat) {
        number = std::strtod(value.text.c_str(), nullptr);
      } else {
        bad("a number, inf or nan");
        return;
      }
      if (value.negative) number = -number;
      if (field->type == FieldType::kFloat) {
        float narrow = static_cast<float>(number);
        field->default_text = FormatFloatShortest(narrow);
        field->default_is_zero = narrow == 0.0f && !std::signbit(narrow);
      } else {
        field->default_text = FormatDoubleShortest(number);
        field->default_is_zero = number == 0.0 && !std::signbit(number);
      }
      return;
    }
    case FieldType::kBool:
      if (value.kind != Constant::Kind::kIdentifier || value.negative ||
          (value.text != "true" && value.text != "false")) {
        bad("true or false");
        return;
      }
      field->default_text = value.text;
      field->default_is_zero = value.text == "false";
      return;
    case FieldType::kString:
    case FieldType::kBytes:
      if (value.kind != Constant::Kind::kString) {
        bad("a quoted string");
        return;
      }
      field->default_text =
          field->type == FieldType::kBytes ? EscapeBytesCStyle(value.text) : value.text;
      return;
    case FieldType::kEnum: {
      if (field->enum_type == nullptr) return;
      if (value.kind == Constant::Kind::kIdentifier && !value.negative) {
        for (const EnumValue& v : field->enum_type->values) {
          if (v.name == value.text) {
            field->default_text = v.name;
            field->default_is_zero = v.number == 0;
            return;
          }
        }
      }
      bad("a value of " + Quoted(field->enum_type->full_name));
      return;
    }
    case FieldType::kMessage:
    case FieldType::kGroup:
      Error(file, pos, "message fields can't have default values");
      return;
    case FieldType::kUnresolved:
      return;
  }
}

}  // namespace tvxgen
