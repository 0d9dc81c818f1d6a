// Enums with their values and reserved ranges, the enum-value name rule,
// and services with their methods.
//
// Enum values are siblings of their enum: a value's full name lives in the
// enum's enclosing scope, and the value is registered both there and under
// the enum itself.
#include "veltra/tarvex/descriptor_builder.h"

#include <map>
#include <new>
#include <set>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_builder_internal.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

// Fills in enum and service records during the first pass over a description. Each builder
// constructs its record in storage its caller allocated, sets the names and the link to its
// parent, builds the children, copies options and finally registers the symbol. Children read
// their parent's names while the parent is still incomplete, so names and links must be set before
// the child loops. Problems are reported without stopping the work, which lets one build collect
// many of them. Method types are left empty for cross-linking.
void DescriptorBuilder::BuildEnum(const EnumDescriptorTvx& proto, const Descriptor* parent,
                                  EnumDescriptor* result) {
  // Placement new starts the life of the record in memory that already exists, so it has to
  // precede every assignment to its members.
  new (result) EnumDescriptor();
  // A top-level enum takes the package as its scope; a nested one takes the full name of its
  // message.
  const std::string& scope = parent != nullptr ? parent->full_name() : file_->package();
  result->all_names_ = MakeNamePair(scope, proto.name());
  const std::string& full_name = result->full_name();
  CheckIdentifier(proto.name(), full_name, proto);

  result->is_placeholder_ = false;
  result->is_unqualified_placeholder_ = false;
  result->file_ = file_;
  result->containing_type_ = parent;

  // An empty enum is reported but still built, with a count of zero, so later loops over its
  // values simply do nothing.
  if (proto.value_size() == 0) {
    ReportError(full_name, proto, ErrorLocation::NAME, "Enums must contain at least one value.");
  }
  result->value_count_ = proto.value_size();
  result->values_ = tables_->AllocateArray<EnumValueDescriptor>(proto.value_size());
  // BuildEnumValue reads this enum's names and containing type, which is why both were set above.
  for (int i = 0; i < proto.value_size(); ++i) {
    BuildEnumValue(proto.value(i), result, &result->values_[i]);
  }

  result->reserved_range_count_ = proto.reserved_range_size();
  result->reserved_ranges_ =
      tables_->AllocateArray<EnumDescriptor::ReservedRange>(proto.reserved_range_size());
  for (int i = 0; i < proto.reserved_range_size(); ++i) {
    const EnumDescriptorTvx_EnumReservedRange& range = proto.reserved_range(i);
    result->reserved_ranges_[i] = {range.start(), range.end()};
    // Both ends belong to the range, so 5 to 5 is valid and reserves one number. A reversed range
    // is reported but stays in the array, keeping its index in step with the description.
    if (range.end() < range.start()) {
      ReportError(full_name, range, ErrorLocation::NUMBER,
                  "Reserved range end number must be greater than start number.");
    }
  }
  result->reserved_name_count_ = proto.reserved_name_size();
  result->reserved_names_ = tables_->AllocateArray<const std::string*>(proto.reserved_name_size());
  for (int i = 0; i < proto.reserved_name_size(); ++i) {
    const std::string& name = proto.reserved_name(i);
    // The text is placed in the pool's storage because the description may be gone while the
    // descriptor is still in use.
    result->reserved_names_[i] = tables_->AllocateString(name.data(), name.size());
  }

  CheckEnumValueNames(proto, result);

  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  // The record is filled in before its name is registered, so a lookup that finds the enum sees
  // its values and ranges.
  result->kind_ = SymbolKind::ENUM;
  RegisterSymbol(full_name, parent, proto.name(), proto, Symbol(result));

  CheckEnumReserved(proto, result);
}

// Enum reserved ranges include both ends.
void DescriptorBuilder::CheckEnumReserved(const EnumDescriptorTvx& proto,
                                          const EnumDescriptor* result) {
  const std::string& full_name = result->full_name();
  for (int i = 0; i < result->reserved_range_count(); ++i) {
    const EnumDescriptor::ReservedRange& first = *result->reserved_range(i);
    for (int j = i + 1; j < result->reserved_range_count(); ++j) {
      const EnumDescriptor::ReservedRange& second = *result->reserved_range(j);
      // Two inclusive ranges overlap when each one starts no later than the other ends. For 1 to 5
      // and 5 to 9, 5 >= 5 and 9 >= 1 hold, so they clash; for 1 to 4 and 5 to 9, 4 >= 5 fails.
      // Each pair is tested once because j starts after i.
      if (first.end >= second.start && second.end >= first.start) {
        ReportError(full_name, proto.reserved_range(i), ErrorLocation::NUMBER,
                    strings::Substitute(
                        "Reserved range $0 to $1 overlaps with already-defined range $2 to $3.",
                        second.start, second.end, first.start, first.end));
      }
    }
  }

  std::set<std::string> reserved_names;
  for (int i = 0; i < result->reserved_name_count(); ++i) {
    const std::string& name = result->reserved_name(i);
    // Every repetition after the first is reported, so a name listed three times gives two errors.
    if (!reserved_names.insert(name).second) {
      ReportError(name, proto, ErrorLocation::NAME,
                  strings::Substitute("Enum value \"$0\" is reserved multiple times.", name));
    }
  }

  for (int i = 0; i < result->value_count(); ++i) {
    const EnumValueDescriptor* value = result->value(i);
    // The loop does not stop at a hit: a value lying in two overlapping ranges is reported for
    // each.
    for (int j = 0; j < result->reserved_range_count(); ++j) {
      const EnumDescriptor::ReservedRange& range = *result->reserved_range(j);
      if (range.start <= value->number() && value->number() <= range.end) {
        ReportError(value->full_name(), proto.reserved_range(j), ErrorLocation::NUMBER,
                    strings::Substitute("Enum value \"$0\" uses reserved number $1.",
                                        value->name(), value->number()));
      }
    }
    // Reserved names match exactly, including case and underscores, unlike the looser comparison
    // in CheckEnumValueNames.
    if (reserved_names.count(value->name()) != 0) {
      ReportError(value->full_name(), proto.value(i), ErrorLocation::NAME,
                  strings::Substitute("Enum value \"$0\" is reserved.", value->name()));
    }
  }
}

void DescriptorBuilder::BuildEnumValue(const EnumValueDescriptorTvx& proto,
                                       const EnumDescriptor* parent,
                                       EnumValueDescriptor* result) {
  new (result) EnumValueDescriptor();
  // The enum's scope, with its trailing dot, then the value's name.
  const std::string& enum_full_name = parent->full_name();
  // Cutting the enum's short name off its full name leaves the scope. For pkg.Color, 9 - 5 = 4
  // characters remain, pkg. with its dot, and RED gives pkg.RED. Without a package, 5 - 5 = 0
  // characters remain and the full name is just RED.
  std::string full_name(enum_full_name, 0, enum_full_name.size() - parent->name().size());
  full_name += proto.name();
  // The local string is moved from here, so the code below reads the name back from the record.
  result->all_names_ = tables_->AllocateNamePairMovingFullName(proto.name(), std::move(full_name));
  result->number_ = proto.number();
  result->type_ = parent;
  CheckIdentifier(proto.name(), result->full_name(), proto);

  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  result->kind_ = SymbolKind::ENUM_VALUE;
  const bool added_to_outer_scope = RegisterSymbol(
      result->full_name(), parent->containing_type(), proto.name(), proto, Symbol(result));
  // One record is entered under two parents, and the second kind lets the entry under the enum be
  // told apart from the one in the outer scope.
  result->kind_in_enum_ = SymbolKind::ENUM_VALUE_IN_ENUM;
  const bool added_to_inner_scope =
      file_tables_->AddSymbolUnderParent(Symbol::ForEnumValueInEnum(result));

  // This combination means the name is new within the enum but taken around it. If enums A and B
  // in one package both declare X, the second X fails outside and succeeds under B, so the scoping
  // rule is explained. If A declares X twice, both insertions fail and the explanation would not
  // help.
  if (added_to_inner_scope && !added_to_outer_scope) {
    const Descriptor* outer = parent->containing_type();
    const std::string& outer_name = outer != nullptr ? outer->full_name() : file_->package();
    const std::string outer_scope =
        outer_name.empty() ? std::string("the global scope") : "\"" + outer_name + "\"";
    ReportError(result->full_name(), proto, ErrorLocation::NAME,
                "Note that enum values use C++ scoping rules, meaning that enum values are "
                "siblings of their type, not children of it.  Therefore, \"" +
                    result->name() + "\" must be unique within " + outer_scope +
                    ", not just within \"" + parent->name() + "\".");
  }

  // The first value with a number keeps it; later aliases are not indexed.
  file_tables_->AddEnumValueByNumber(result);
}

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value's name without the enum-name prefix (matched ignoring case and
// underscores), or the whole name when the prefix does not match or nothing
// would remain.
std::string StripEnumPrefix(const std::string& name, const std::string& prefix) {
  // The prefix must already be lower case and free of underscores. For FOO_BAR_BAZ and foobar, the
  // loop skips the first underscore and stops at index 7 with all six letters matched; the next
  // underscore is then skipped and BAZ is returned.
  size_t i = 0;
  size_t matched = 0;
  for (; i < name.size() && matched < prefix.size(); ++i) {
    if (name[i] == '_') continue;
    if (AsciiLower(name[i]) != prefix[matched]) return name;
    ++matched;
  }
  // The name ran out before the prefix did, so it does not start with the enum's name.
  if (matched < prefix.size()) return name;
  while (i < name.size() && name[i] == '_') ++i;
  if (i == name.size()) return name;
  return name.substr(i);
}

// Underscores become word boundaries marked by capitals, so BAR_BAZ gives BarBaz while BARBAZ
// gives Barbaz, and the two stay distinct.
std::string ToUpperCamel(const std::string& name) {
  std::string result;
  bool raise = true;
  for (char c : name) {
    if (c == '_') {
      raise = true;
      continue;
    }
    result.push_back(raise ? AsciiUpper(c) : AsciiLower(c));
    raise = false;
  }
  return result;
}

}  // namespace

void DescriptorBuilder::CheckEnumValueNames(const EnumDescriptorTvx& proto,
                                            const EnumDescriptor* result) {
  std::string prefix;
  for (char c : result->name()) {
    if (c != '_') prefix.push_back(AsciiLower(c));
  }
  std::map<std::string, const EnumValueDescriptor*> values_by_key;
  for (int i = 0; i < result->value_count(); ++i) {
    const EnumValueDescriptor* value = result->value(i);
    // In an enum Color, COLOR_RED, RED and red all yield the key Red and are treated as the same
    // name.
    const std::string key = ToUpperCamel(StripEnumPrefix(value->name(), prefix));
    auto inserted = values_by_key.emplace(key, value);
    if (inserted.second) continue;
    const EnumValueDescriptor* earlier = inserted.first->second;
    // An identical name is already caught when the value is registered, and two spellings of one
    // number are harmless aliases. Only different names with different numbers go on to a report.
    if (earlier->name() == value->name() || earlier->number() == value->number()) continue;
    const std::string text =
        "Enum name " + value->name() + " has the same name as " + earlier->name() +
        " if you ignore case and strip out the enum name prefix (if any). This is error-prone "
        "and can lead to undefined behavior. Please avoid doing this. If you are using "
        "allow_alias, please assign the same numeric value to both enums.";
    // In tvx2 a clash is only a warning and the build can still succeed; in other files it is an
    // error that fails the build. The file's syntax must therefore be set before its enums are
    // built.
    if (file_->syntax() == FileDescriptor::SYNTAX_TVX2) {
      ReportWarning(value->full_name(), proto.value(i), ErrorLocation::NAME, text);
    } else {
      ReportError(value->full_name(), proto.value(i), ErrorLocation::NAME, text);
    }
  }
}

// Services exist only at file level, so the package is the scope and the symbol is registered with
// a null parent.
void DescriptorBuilder::BuildService(const ServiceDescriptorTvx& proto,
                                     ServiceDescriptor* result) {
  new (result) ServiceDescriptor();
  result->all_names_ = MakeNamePair(file_->package(), proto.name());
  result->file_ = file_;
  CheckIdentifier(proto.name(), result->full_name(), proto);

  result->method_count_ = proto.method_size();
  result->methods_ = tables_->AllocateArray<MethodDescriptor>(proto.method_size());
  // Methods take the service's full name as their scope, so it has to be set before this loop; the
  // service itself is registered only after them.
  for (int i = 0; i < proto.method_size(); ++i) {
    BuildMethod(proto.method(i), result, &result->methods_[i]);
  }

  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  result->kind_ = SymbolKind::SERVICE;
  RegisterSymbol(result->full_name(), nullptr, proto.name(), proto, Symbol(result));
}

void DescriptorBuilder::BuildMethod(const MethodDescriptorTvx& proto,
                                    const ServiceDescriptor* parent, MethodDescriptor* result) {
  new (result) MethodDescriptor();
  result->service_ = parent;
  // Unlike an enum value, a method is a child of its parent: Do in pkg.Svc becomes pkg.Svc.Do, so
  // two services may each have a method of that name.
  result->all_names_ = MakeNamePair(parent->full_name(), proto.name());
  CheckIdentifier(proto.name(), result->full_name(), proto);

  // Cross-linking resolves the two type names.
  result->input_type_ = LazyTypeRef();
  result->output_type_ = LazyTypeRef();
  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  result->client_streaming_ = proto.client_streaming();
  result->server_streaming_ = proto.server_streaming();

  result->kind_ = SymbolKind::METHOD;
  RegisterSymbol(result->full_name(), parent, proto.name(), proto, Symbol(result));
}

}  // namespace veltra::tarvex
