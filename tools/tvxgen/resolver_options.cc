// Custom options: the generator passes them on uninterpreted and the
// runtime's option interpreter resolves them when the generated program
// first builds the file. A setting the interpreter would refuse ends that
// program at its first use of the file, so it is refused here, with the same
// resolution rules and the interpreter's own messages: names resolved from
// the innermost scope outwards among visible files, each name part a field
// of the message the part before it names, a value of the leaf field's type,
// and no singular option set twice.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/tvxgen/options.h"
#include "tools/tvxgen/resolver.h"
#include "veltra/tarvex/recursion_limit.h"

namespace tvxgen {

namespace {

// As the runtime's interpreter limits them: option values are parsed back
// with the runtime's default recursion limit (a header of constants only).
constexpr int kMaxMessageDepth = veltra::tarvex::kDefaultRecursionLimit;
constexpr size_t kMaxOptionNameParts = kMaxMessageDepth;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* OptionsMessageName(OptionScope scope) {
  switch (scope) {
    case OptionScope::kFile: return "veltra.tarvex.FileOptions";
    case OptionScope::kMessage: return "veltra.tarvex.MessageOptions";
    case OptionScope::kField: return "veltra.tarvex.FieldOptions";
    case OptionScope::kEnum: return "veltra.tarvex.EnumOptions";
    case OptionScope::kEnumValue: return "veltra.tarvex.EnumValueOptions";
  }
  return "";
}

std::string ShortName(const std::string& full_name) {
  const size_t dot = full_name.rfind('.');
  return dot == std::string::npos ? full_name : full_name.substr(dot + 1);
}

// Whether `path` begins with the first `size` numbers of `prefix`.
bool StartsWith(const std::vector<const Field*>& path, const std::vector<const Field*>& prefix,
                size_t size) {
  if (size > path.size() || size > prefix.size()) return false;
  for (size_t i = 0; i < size; ++i) {
    if (prefix[i]->number != path[i]->number) return false;
  }
  return true;
}

}  // namespace

void Resolver::CheckPendingOptions() {
  // Each element's options in order; a refused option abandons the rest of
  // its element, as the interpreter abandons the entry.
  std::vector<std::vector<const Field*>> set_paths;
  for (size_t i = 0; i < pending_options_.size(); ++i) {
    const PendingOption& pending = pending_options_[i];
    const bool first = i == 0 || pending_options_[i - 1].element != pending.element;
    const bool last =
        i + 1 == pending_options_.size() || pending_options_[i + 1].element != pending.element;
    if (first) set_paths.clear();
    // After a refusal the element's remaining options are not looked at.
    if (set_paths.size() == 1 && set_paths[0].empty()) continue;
    if (!CheckCustomOption(pending, &set_paths)) {
      set_paths.assign(1, {});
      continue;
    }
    if (last) CheckRequiredFieldsSet(pending, set_paths);
  }
  pending_options_.clear();
}

void Resolver::CheckRequiredFieldsSet(const PendingOption& last,
                                      const std::vector<std::vector<const Field*>>& set_paths) {
  // Each message an option's name walks through is written from the parts
  // set below it; a required field of it that no option sets makes the
  // options fail to parse back once the program knows the option's type.
  for (const std::vector<const Field*>& path : set_paths) {
    for (size_t depth = 0; depth + 1 < path.size(); ++depth) {
      const Message* message = path[depth]->message_type;
      if (message == nullptr) continue;
      for (const Field& required : message->fields) {
        if (required.label != Label::kRequired) continue;
        bool set = false;
        for (const std::vector<const Field*>& other : set_paths) {
          if (StartsWith(other, path, depth + 1) && other.size() > depth + 1 &&
              other[depth + 1]->number == required.number) {
            set = true;
          }
        }
        if (!set) {
          Error(*last.file, last.option->pos,
                "the options leave the required field " + Quoted(required.full_name) +
                    " unset, so they could not be parsed back");
          return;
        }
      }
    }
  }
}

const Resolver::Symbol* Resolver::FindVisible(const File& file, const std::string& full_name) {
  const Symbol* symbol = FindSymbol(full_name);
  if (symbol == nullptr) return nullptr;
  const std::set<const File*>& visible = VisibleFiles(&file);
  if (visible.count(symbol->file) != 0) return symbol;
  if (symbol->kind == Symbol::Kind::kPackage) {
    // A package is visible when any visible file declares it.
    for (const File* other : visible) {
      const std::string& package = other->package;
      if (package.compare(0, full_name.size(), full_name) == 0 &&
          (package.size() == full_name.size() || package[full_name.size()] == '.')) {
        return symbol;
      }
    }
  }
  return nullptr;
}

const Resolver::Symbol* Resolver::ResolveOptionName(const File& file, const std::string& name,
                                                    const std::string& relative_to,
                                                    std::string* misresolved) {
  misresolved->clear();
  if (!name.empty() && name[0] == '.') return FindVisible(file, name.substr(1));
  const size_t first_dot = name.find('.');
  const std::string first = name.substr(0, first_dot);
  std::string scope = relative_to;
  while (true) {
    const size_t dot = scope.rfind('.');
    if (dot == std::string::npos) return FindVisible(file, name);
    scope.erase(dot);
    const size_t scope_size = scope.size();
    scope.append(1, '.').append(first);
    if (const Symbol* found = FindVisible(file, scope)) {
      if (first_dot == std::string::npos) return found;
      if (found->kind == Symbol::Kind::kMessage || found->kind == Symbol::Kind::kEnum ||
          found->kind == Symbol::Kind::kPackage) {
        // Once the first part names an aggregate, the rest must be inside it.
        scope.append(name, first_dot, std::string::npos);
        const Symbol* whole = FindVisible(file, scope);
        if (whole == nullptr) *misresolved = scope;
        return whole;
      }
    }
    scope.erase(scope_size);
  }
}

bool Resolver::CheckCustomOption(const PendingOption& pending,
                                 std::vector<std::vector<const Field*>>* set_paths) {
  const File& file = *pending.file;
  const OptionSetting& option = *pending.option;
  const OptionScope scope = static_cast<OptionScope>(pending.scope);
  auto name_error = [&](const std::string& text) {
    Error(file, option.pos, text);
    return false;
  };
  if (option.name_parts.empty()) return name_error("Option must have a name.");
  if (option.name_parts[0].text == "uninterpreted_option" && !option.name_parts[0].is_extension) {
    return name_error("Option must not use reserved name \"uninterpreted_option\".");
  }

  // The options message: the descriptor schema's, when a loaded file
  // declares it; otherwise only its plain options, from the option table.
  const Symbol* options_symbol = FindSymbol(OptionsMessageName(scope));
  const Message* message =
      options_symbol != nullptr && options_symbol->kind == Symbol::Kind::kMessage
          ? options_symbol->message
          : nullptr;
  std::string message_name = ShortName(OptionsMessageName(scope));
  const Field* field = nullptr;
  const File* field_file = nullptr;
  std::vector<const Field*> path;
  std::string name;
  for (size_t i = 0; i < option.name_parts.size(); ++i) {
    const OptionNamePart& part = option.name_parts[i];
    const bool last = i + 1 == option.name_parts.size();
    if (!name.empty()) name += ".";
    field = nullptr;
    if (part.is_extension) {
      name += "(" + part.text + ")";
      std::string misresolved;
      const Symbol* symbol = ResolveOptionName(file, part.text, pending.name_scope, &misresolved);
      if (symbol != nullptr && symbol->kind == Symbol::Kind::kField) {
        field = symbol->field;
        field_file = symbol->file;
      }
      if (field == nullptr && !misresolved.empty()) {
        return name_error("Option " + Quoted(name) + " is resolved to \"(" + misresolved +
                          ")\", which is not defined. The innermost scope is searched first in "
                          "name resolution. Consider using a leading '.'(i.e., \"(." +
                          name.substr(1) + "\") to start from the outermost scope.");
      }
      if (field != nullptr && (field->extendee_name.empty() || field->extendee == nullptr ||
                               field->extendee->full_name != (message != nullptr
                                                                  ? message->full_name
                                                                  : std::string()))) {
        return name_error("Option field " + Quoted(name) +
                          " is not a field or extension of message " + Quoted(message_name) +
                          ".");
      }
    } else {
      name += part.text;
      if (message != nullptr) {
        for (const Field& candidate : message->fields) {
          if (candidate.name == part.text) field = &candidate;
        }
        field_file = message->file;
      } else if (i == 0 && FindOption(scope, part.text) != nullptr) {
        // A plain option of the descriptor schema, all of which are atomic.
        if (!last) return name_error("Option " + Quoted(name) + " is an atomic type, not a message.");
        // Set through a form the generator does not interpret itself; the
        // value is the runtime's to check against the option's type.
        return true;
      }
    }
    if (field == nullptr) {
      return name_error("Option " + Quoted(name) +
                        " unknown. Ensure that your tvx definition file imports the tvx which "
                        "defines the option.");
    }
    path.push_back(field);
    if (!last) {
      if (field->type != FieldType::kMessage && field->type != FieldType::kGroup) {
        return name_error("Option " + Quoted(name) + " is an atomic type, not a message.");
      }
      if (field->is_repeated()) {
        return name_error("Option field " + Quoted(name) +
                          " is a repeated message. Repeated message options must be "
                          "initialized using an aggregate value.");
      }
      if (path.size() >= kMaxOptionNameParts) {
        return name_error("Option " + Quoted(name) + " nests more than " +
                          std::to_string(kMaxOptionNameParts) + " messages deep.");
      }
      message = field->message_type;
      message_name = message != nullptr ? message->name : std::string();
    }
  }

  // A singular option was set before when an earlier option of the element
  // wrote its number at the same place, or something below it.
  if (!field->is_repeated()) {
    for (const std::vector<const Field*>& earlier : *set_paths) {
      if (StartsWith(earlier, path, path.size())) {
        return name_error("Option " + Quoted(name) + " was already set.");
      }
    }
  }
  // The options message and every message of the name's path hold the
  // value: an aggregate may nest what they leave of the limit.
  const int depth_budget = kMaxMessageDepth - static_cast<int>(path.size());
  if (!CheckCustomOptionValue(pending, *field, field_file, depth_budget)) return false;
  set_paths->push_back(std::move(path));
  return true;
}

bool Resolver::CheckCustomOptionValue(const PendingOption& pending, const Field& leaf,
                                      const File* leaf_file, int depth_budget) {
  const File& file = *pending.file;
  const OptionSetting& option = *pending.option;
  UninterpretedValue value;
  std::string error;
  // Checked when the option was first seen.
  if (!EvaluateUninterpreted(option.value, &value, &error)) return false;
  using Kind = UninterpretedValue::Kind;
  const std::string& full_name = leaf.full_name;
  auto value_error = [&](const std::string& text) {
    Error(file, option.value.pos, text);
    return false;
  };
  const bool positive = value.kind == Kind::kPositiveInt;
  const bool negative = value.kind == Kind::kNegativeInt;
  switch (leaf.type) {
    case FieldType::kInt32:
    case FieldType::kSint32:
    case FieldType::kSfixed32:
      if (positive && value.positive_int > static_cast<uint64_t>(
                                               std::numeric_limits<int32_t>::max())) {
        return value_error("Value out of range for int32 option " + Quoted(full_name) + ".");
      }
      if (negative && value.negative_int < std::numeric_limits<int32_t>::min()) {
        return value_error("Value out of range for int32 option " + Quoted(full_name) + ".");
      }
      if (!positive && !negative) {
        return value_error("Value must be integer for int32 option " + Quoted(full_name) + ".");
      }
      return true;
    case FieldType::kInt64:
    case FieldType::kSint64:
    case FieldType::kSfixed64:
      if (positive && value.positive_int > static_cast<uint64_t>(
                                               std::numeric_limits<int64_t>::max())) {
        return value_error("Value out of range for int64 option " + Quoted(full_name) + ".");
      }
      if (!positive && !negative) {
        return value_error("Value must be integer for int64 option " + Quoted(full_name) + ".");
      }
      return true;
    case FieldType::kUint32:
    case FieldType::kFixed32:
      if (!positive) {
        return value_error("Value must be non-negative integer for uint32 option " +
                           Quoted(full_name) + ".");
      }
      if (value.positive_int > std::numeric_limits<uint32_t>::max()) {
        return value_error("Value out of range for uint32 option " + Quoted(leaf.name) + ".");
      }
      return true;
    case FieldType::kUint64:
    case FieldType::kFixed64:
      if (!positive) {
        return value_error("Value must be non-negative integer for uint64 option " +
                           Quoted(full_name) + ".");
      }
      return true;
    case FieldType::kFloat:
    case FieldType::kDouble:
      if (!positive && !negative && value.kind != Kind::kDouble) {
        return value_error(std::string("Value must be number for ") +
                           (leaf.type == FieldType::kFloat ? "float" : "double") + " option " +
                           Quoted(full_name) + ".");
      }
      return true;
    case FieldType::kBool:
      if (value.kind != Kind::kIdentifier) {
        return value_error("Value must be identifier for boolean option " + Quoted(full_name) +
                           ".");
      }
      if (value.text != "true" && value.text != "false") {
        return value_error("Value must be \"true\" or \"false\" for boolean option " +
                           Quoted(full_name) + ".");
      }
      return true;
    case FieldType::kEnum: {
      if (value.kind != Kind::kIdentifier) {
        return value_error("Value must be identifier for enum-valued option " +
                           Quoted(full_name) + ".");
      }
      const Enum* enum_type = leaf.enum_type;
      if (enum_type == nullptr) return true;
      for (const EnumValue& candidate : enum_type->values) {
        if (candidate.name == value.text) return true;
      }
      return value_error("Enum type " + Quoted(enum_type->full_name) + " has no value named " +
                         Quoted(value.text) + " for option " + Quoted(full_name) + ".");
    }
    case FieldType::kString:
    case FieldType::kBytes:
      if (value.kind != Kind::kString) {
        return value_error("Value must be quoted string for string option " +
                           Quoted(full_name) + ".");
      }
      // The runtime parses the options back and refuses such a string.
      if (leaf.type == FieldType::kString && leaf_file != nullptr &&
          leaf_file->syntax == Syntax::kTvx3 && !IsWellFormedUtf8(value.text)) {
        return value_error("Value must be valid UTF-8 for string option " + Quoted(full_name) +
                           ".");
      }
      return true;
    case FieldType::kMessage:
    case FieldType::kGroup:
      if (value.kind != Kind::kAggregate) {
        return value_error("Option " + Quoted(full_name) +
                           " is a message. To set the entire message, use syntax like \"" +
                           leaf.name + " = { <tvx text format> }\". To set fields within it, "
                           "use syntax like \"" + leaf.name + ".foo = value\".");
      }
      return CheckAggregateValue(pending, leaf, depth_budget);
    case FieldType::kUnresolved:
      return true;
  }
  return true;
}

}  // namespace tvxgen
