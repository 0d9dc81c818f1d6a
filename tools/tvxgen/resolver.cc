#include "tools/tvxgen/resolver.h"

#include <cmath>
#include <limits>

#include "tools/tvxgen/options.h"
#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/number_text.h"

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

}  // namespace

void Resolver::Error(const File& file, SourcePos pos, std::string message) {
  diagnostics_->Add(file.display_path, pos, std::move(message));
}

bool Resolver::ResolveAll() {
  const size_t before = diagnostics_->size();
  const size_t unexpressible_before = unexpressible_->size();
  for (File* file : files_) DeclareFile(file);
  for (File* file : files_) {
    CheckOptions(*file, file->options);
    for (auto& enumeration : file->enums) CheckEnum(*file, *enumeration);
    for (auto& message : file->messages) ResolveMessage(file, message.get());
    for (Field& extension : file->extensions) ResolveExtension(file, &extension, file->package);
    for (Service& service : file->services) ResolveService(file, &service);
  }
  return diagnostics_->size() == before && unexpressible_->size() == unexpressible_before;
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

void Resolver::AddSymbol(const std::string& full_name, const Symbol& symbol) {
  const uint64_t hash = HashName(full_name);
  if (FindSymbol(std::string_view(), full_name, hash) != nullptr) return;
  names_.push_back(full_name);
  symbols_.emplace(hash, SymbolEntry{names_.back(), symbol});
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
    if (FindSymbol(std::string_view(), level, hash) == nullptr) {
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
    AddSymbol(extension.full_name, symbol);
  }
}

void Resolver::DeclareMessage(File* file, Message* message, const std::string& scope) {
  message->full_name = Join(scope, message->name);
  Symbol symbol;
  symbol.kind = Symbol::Kind::kMessage;
  symbol.message = message;
  symbol.file = file;
  AddSymbol(message->full_name, symbol);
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
  for (Field& field : message->fields) {
    field.full_name = Join(message->full_name, field.name);
    Symbol field_symbol;
    field_symbol.kind = Symbol::Kind::kField;
    field_symbol.field = &field;
    field_symbol.file = file;
    AddSymbol(field.full_name, field_symbol);
  }
  for (Field& extension : message->extensions) {
    extension.full_name = Join(message->full_name, extension.name);
    Symbol field_symbol;
    field_symbol.kind = Symbol::Kind::kField;
    field_symbol.field = &extension;
    field_symbol.file = file;
    AddSymbol(extension.full_name, field_symbol);
  }
  for (const Oneof& oneof : message->oneofs) {
    Symbol oneof_symbol;
    oneof_symbol.kind = Symbol::Kind::kField;
    oneof_symbol.file = file;
    AddSymbol(Join(message->full_name, oneof.name), oneof_symbol);
  }
}

void Resolver::DeclareEnum(File* file, Enum* enumeration, const std::string& scope) {
  enumeration->full_name = Join(scope, enumeration->name);
  Symbol symbol;
  symbol.kind = Symbol::Kind::kEnum;
  symbol.enumeration = enumeration;
  symbol.file = file;
  AddSymbol(enumeration->full_name, symbol);
  // Enum values are siblings of their enum, as in C++.
  for (const EnumValue& value : enumeration->values) {
    Symbol value_symbol;
    value_symbol.kind = Symbol::Kind::kEnumValue;
    value_symbol.enumeration = enumeration;
    value_symbol.file = file;
    AddSymbol(Join(scope, value.name), value_symbol);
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

bool Resolver::IsVisible(const File& file, const Symbol& symbol, std::string_view full_name) {
  const std::set<const File*>& visible = VisibleFiles(&file);
  if (visible.count(symbol.file) != 0) return true;
  // A package is visible when any visible file lies in it.
  if (symbol.kind != Symbol::Kind::kPackage) return false;
  for (const File* other : visible) {
    const std::string_view package = other->package;
    if (package.substr(0, full_name.size()) == full_name &&
        (package.size() == full_name.size() || package[full_name.size()] == '.')) {
      return true;
    }
  }
  return false;
}

const Resolver::Symbol* Resolver::FindVisibleSymbol(const File& file, std::string_view scope,
                                                    std::string_view name, uint64_t hash) {
  const Symbol* symbol = FindSymbol(scope, name, hash);
  if (symbol == nullptr) return nullptr;
  const std::string full_name = scope.empty() ? std::string(name) : Join(std::string(scope), std::string(name));
  return IsVisible(file, *symbol, full_name) ? symbol : nullptr;
}

const Resolver::Symbol* Resolver::LookupType(const File& file, const std::string& name,
                                             const std::string& scope, SourcePos pos) {
  // The runtime's rule: symbols of files the file cannot see are skipped. A
  // relative name's first component is looked up from the innermost scope
  // outwards; once it names a message, enum or package the rest of the name
  // must lie inside that. A one-part name must name a type, or the search
  // goes on outwards.
  const Symbol* symbol = nullptr;
  if (!name.empty() && name[0] == '.') {
    const std::string_view full_name = std::string_view(name).substr(1);
    symbol = FindVisibleSymbol(file, std::string_view(), full_name, HashName(full_name));
  } else {
    const size_t first_dot = name.find('.');
    const std::string_view first = std::string_view(name).substr(0, first_dot);
    // The hash of every enclosing scope comes from one pass over the scope,
    // so a deep scope costs linear time, not a new string per level.
    std::vector<uint64_t> scope_hashes;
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
      const Symbol* found =
          FindVisibleSymbol(file, current, first, HashJoined(current, current_hash, first));
      if (found == nullptr) continue;
      if (first_dot != std::string::npos) {
        if (found->kind == Symbol::Kind::kMessage || found->kind == Symbol::Kind::kEnum ||
            found->kind == Symbol::Kind::kPackage) {
          const std::string full_name = Join(std::string(current), name);
          symbol = FindVisibleSymbol(file, std::string_view(), full_name, HashName(full_name));
          break;
        }
      } else if (found->kind == Symbol::Kind::kMessage || found->kind == Symbol::Kind::kEnum) {
        symbol = found;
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
  return symbol;
}

void Resolver::CheckOptions(const File& file, const std::vector<OptionSetting>& options) {
  // Options are interpreted by the runtime's builder, which judges names and
  // values; only a value that has no form in the description (a number
  // beyond 64 bits, say) is refused here.
  for (const OptionSetting& option : options) {
    UninterpretedValue value;
    std::string error;
    if (!EvaluateUninterpreted(option.value, &value, &error)) {
      unexpressible_->Add(file.display_path, option.value.pos,
                          "option " + Quoted(option.name) + ": " + error);
    }
  }
}

void Resolver::CheckFitsInt32(const File& file, SourcePos pos, int64_t number,
                              const char* what) {
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    unexpressible_->Add(file.display_path, pos,
                        std::string(what) + " " + std::to_string(number) +
                            " does not fit in 32 bits");
  }
}

void Resolver::ResolveMessage(File* file, Message* message) {
  CheckOptions(*file, message->options);
  for (const Oneof& oneof : message->oneofs) CheckOptions(*file, oneof.options);
  // Every range of one statement holds the same settings: check them once,
  // with the statement's first range.
  const NumberRange* checked = nullptr;
  for (const NumberRange& range : message->extension_ranges) {
    if (range.options.empty()) continue;
    const SourcePos pos = range.options.front().pos;
    if (checked != nullptr && checked->options.front().pos.line == pos.line &&
        checked->options.front().pos.column == pos.column) {
      continue;
    }
    CheckOptions(*file, range.options);
    checked = &range;
  }
  // The description keeps a message's ranges with their end plus one.
  for (const auto* ranges : {&message->extension_ranges, &message->reserved_ranges}) {
    for (const NumberRange& range : *ranges) {
      CheckFitsInt32(*file, range.pos, range.start, "field number");
      CheckFitsInt32(*file, range.pos, range.end + (range.end < INT64_MAX ? 1 : 0), "field number");
    }
  }
  for (Field& field : message->fields) {
    CheckFitsInt32(*file, field.pos, field.number, "field number");
    ResolveField(file, &field, message->full_name);
  }
  for (auto& nested : message->nested) ResolveMessage(file, nested.get());
  for (auto& enumeration : message->enums) CheckEnum(*file, *enumeration);
  for (Field& extension : message->extensions) {
    ResolveExtension(file, &extension, message->full_name);
  }
}

void Resolver::ResolveService(File* file, Service* service) {
  service->full_name = Join(file->package, service->name);
  CheckOptions(*file, service->options);
  // A type that is an enum goes in by its full name, for the builder to
  // refuse as no message type.
  auto resolve = [&](const std::string& name, SourcePos pos) {
    const Symbol* symbol = LookupType(*file, name, service->full_name, pos);
    if (symbol == nullptr) return name;
    return "." + (symbol->kind == Symbol::Kind::kMessage ? symbol->message->full_name
                                                         : symbol->enumeration->full_name);
  };
  for (Method& method : service->methods) {
    CheckOptions(*file, method.options);
    method.input_type = resolve(method.input_type_name, method.input_pos);
    method.output_type = resolve(method.output_type_name, method.output_pos);
  }
}

void Resolver::CheckEnum(const File& file, const Enum& enumeration) {
  CheckOptions(file, enumeration.options);
  for (const EnumValue& value : enumeration.values) {
    CheckOptions(file, value.options);
    CheckFitsInt32(file, value.pos, value.number, "enum number");
  }
  for (const NumberRange& range : enumeration.reserved_ranges) {
    CheckFitsInt32(file, range.pos, range.start, "enum number");
    if (range.end != range.start) CheckFitsInt32(file, range.pos, range.end, "enum number");
  }
}

void Resolver::ResolveField(File* file, Field* field, const std::string& scope) {
  CheckOptions(*file, field->options);
  if (field->type == FieldType::kGroup) {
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
  ResolveDefault(*file, field);
}

void Resolver::ResolveExtension(File* file, Field* field, const std::string& scope) {
  CheckFitsInt32(*file, field->pos, field->number, "field number");
  // An extendee that is an enum is the builder's to refuse.
  const Symbol* extendee = LookupType(*file, field->extendee_name, scope, field->pos);
  if (extendee != nullptr && extendee->kind == Symbol::Kind::kMessage) {
    field->extendee = extendee->message;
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
  // A default tvxgen does not convert goes into the description as written;
  // the builder reads it there.
  field->default_text = (value.negative ? "-" : "") + value.text;
  // Whether the value suits the field's type (its range, the enum's values,
  // a default on a message field) is the builder's to judge. What the
  // description cannot show is the kind of literal written: a quoted string
  // is the default of a string or bytes field and of nothing else.
  const bool is_string_field =
      field->type == FieldType::kString || field->type == FieldType::kBytes;
  if (field->type != FieldType::kUnresolved &&
      is_string_field != (value.kind == Constant::Kind::kString)) {
    Error(file, value.pos,
          "default of " + Quoted(field->name) +
              (is_string_field ? " must be a quoted string" : " must not be a quoted string"));
    return;
  }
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
      // Written in decimal, so that hexadecimal and octal literals read the
      // same in every reader of the description.
      uint64_t magnitude = 0;
      if (value.kind != Constant::Kind::kInteger || !ParseMagnitude(value.text, &magnitude)) {
        return;
      }
      field->default_is_zero = magnitude == 0;
      field->default_text = value.negative && magnitude != 0
                                ? "-" + std::to_string(magnitude)
                                : std::to_string(magnitude);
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
        if (!ParseMagnitude(value.text, &magnitude)) return;
        number = static_cast<double>(magnitude);
      } else if (value.kind == Constant::Kind::kFloat) {
        number = veltra::tarvex::LocaleFreeStrtod(value.text.c_str());
      } else {
        return;
      }
      if (value.negative) number = -number;
      if (field->type == FieldType::kFloat) {
        const float narrow = veltra::tarvex::DoubleToFloatClamped(number);
        field->default_text = veltra::tarvex::FormatFloatShortest(narrow);
        field->default_is_zero = narrow == 0.0f && !std::signbit(narrow);
      } else {
        field->default_text = veltra::tarvex::FormatDoubleShortest(number);
        field->default_is_zero = number == 0.0 && !std::signbit(number);
      }
      return;
    }
    case FieldType::kBool:
      field->default_is_zero = field->default_text != "true";
      return;
    case FieldType::kString:
      field->default_text = value.text;
      return;
    case FieldType::kBytes:
      field->default_text = veltra::tarvex::EscapeBytesCStyle(value.text);
      return;
    case FieldType::kEnum:
      if (field->enum_type == nullptr || value.kind != Constant::Kind::kIdentifier ||
          value.negative) {
        return;
      }
      for (const EnumValue& v : field->enum_type->values) {
        if (v.name == value.text) {
          field->default_is_zero = v.number == 0;
          return;
        }
      }
      return;
    case FieldType::kMessage:
    case FieldType::kGroup:
    case FieldType::kUnresolved:
      return;
  }
}

}  // namespace tvxgen
