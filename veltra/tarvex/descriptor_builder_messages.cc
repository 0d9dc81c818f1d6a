// The file record with its imports, and message types with their oneofs,
// extension ranges, reserved ranges and reserved names, including the
// checks between a message's fields and its ranges.
#include "veltra/tarvex/descriptor_builder.h"

#include <new>
#include <set>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_builder_internal.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

// Returns false when the record cannot be taken further: the name holds a null character, the pool
// already has a file of that name, or the file imports itself. A missing name or an unknown syntax
// is reported without stopping the work, so a true result does not mean that no error was
// reported. The file enters the tables before its imports are read, which is what lets
// BuildImports recognise a self-import by comparing pointers.
bool DescriptorBuilder::BuildFileRecord(const FileDescriptorTvx& proto) {
  if (!proto.has_name()) {
    ReportError("", proto, ErrorLocation::OTHER, "Missing field: FileDescriptorTvx.name.");
  }

  // An unset or empty syntax counts as tvx2. Text other than the two known values is reported, and
  // the build goes on with SYNTAX_UNKNOWN.
  if (proto.syntax().empty() || proto.syntax() == "tvx2") {
    file_->syntax_ = FileDescriptor::SYNTAX_TVX2;
  } else if (proto.syntax() == "tvx3") {
    file_->syntax_ = FileDescriptor::SYNTAX_TVX3;
  } else {
    file_->syntax_ = FileDescriptor::SYNTAX_UNKNOWN;
    ReportError(proto.name(), proto, ErrorLocation::OTHER,
                "Unrecognized syntax: " + proto.syntax());
  }

  // Name, package and pool are filled in before the checks, because AddFile receives this record
  // and RegisterPackage reads the package text through it.
  file_->name_ = tables_->AllocateString(proto.name().data(), proto.name().size());
  // The conditional yields a temporary string, and binding it to a const reference keeps it alive
  // until the function returns. An unset package is stored as an empty string.
  const std::string& package = proto.has_package() ? proto.package() : std::string();
  file_->package_ = tables_->AllocateString(package.data(), package.size());
  file_->pool_ = pool_;

  // Tested ahead of AddFile, so that a name with a null character is not entered in the tables.
  if (internal::ContainsNul(proto.name())) {
    ReportError(proto.name(), proto, ErrorLocation::NAME,
                "\"" + proto.name() + "\" contains null character.");
    return false;
  }
  if (!tables_->AddFile(file_)) {
    ReportError(proto.name(), proto, ErrorLocation::OTHER,
                "A file with this name is already in the pool.");
    return false;
  }
  // An empty package is skipped because RegisterPackage would still count one level in it, of size
  // 0.
  if (!file_->package().empty()) RegisterPackage(file_->package(), proto, file_);

  BuildImports(proto);
  // An import that is this very file ends the build; the cycle itself is
  // reported by the nested build that found it.
  for (int i = 0; i < file_->dependency_count_; ++i) {
    if (file_->dependencies_[i] == file_) return false;
  }
  return true;
}

// Fills the import array by position, then the public and weak index lists, and resets the
// builder's unused_imports_ and visible_files_ for this file. An import that cannot be found
// leaves a null slot: a non-lazy build reports it, a lazy build keeps its name for later instead.
// Public and weak entries are indexes into the import array, so positions must not shift.
void DescriptorBuilder::BuildImports(const FileDescriptorTvx& proto) {
  const int count = proto.dependency_size();
  file_->dependency_count_ = count;
  file_->dependencies_ = tables_->AllocateArray<const FileDescriptor*>(count);
  file_->dependencies_once_ = nullptr;
  unused_imports_.clear();
  // Needed in the loop below, before the weak list is range-checked. An index outside the list
  // does no harm here, since it matches no value of i.
  const std::set<int> weak_indices(proto.weak_dependency().begin(),
                                   proto.weak_dependency().end());
  const bool lazy = pool_->lazily_build_dependencies_;

  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const std::string& name = proto.dependency(i);
    // A repeated import is reported but still fills its slot, because dependency_count_ covers it
    // and the public and weak indexes count it.
    if (!seen.insert(name).second) {
      ReportError(name, proto, ErrorLocation::IMPORT, "Import \"" + name + "\" was listed twice.");
    }

    const FileDescriptor* import = tables_->FindFile(name);
    if (import == nullptr && pool_->underlay_ != nullptr) {
      import = pool_->underlay_->FindFileByName(name);
    }
    // Returning here leaves the public, weak and visible-file data unset, so the caller has to
    // give up on the file, as BuildFileRecord does.
    if (import == file_) {
      // Stored so that the caller sees the self-import and stops.
      file_->dependencies_[i] = import;
      return;
    }
    // A found import starts out as unused if this file is tracked; FindSymbolAnywhere takes it off
    // the set once a symbol from it is looked up. An import with public dependencies of its own is
    // left out, since it may be there for the files it passes on.
    if (import != nullptr) {
      if (pool_->enforce_dependencies_ &&
          pool_->unused_import_track_files_.count(proto.name()) != 0 &&
          import->public_dependency_count() == 0) {
        unused_imports_.insert(import);
      }
    } else if (!lazy) {
      // A placeholder replaces a missing import either because the pool allows placeholders in
      // general or because this import is weak and weak imports are not strict. With imports a, b,
      // c all missing, weak index 1 and only the weak rule in force, b gets a placeholder while a
      // and c are reported.
      if (pool_->allow_placeholders_ ||
          (!pool_->strict_weak_imports_ && weak_indices.count(i) != 0)) {
        import = pool_->MakePlaceholderFile(name);
      } else if (pool_->fallback_database_ == nullptr) {
        ReportError(name, proto, ErrorLocation::IMPORT,
                    "Import \"" + name + "\" has not been loaded.");
      } else {
        ReportError(name, proto, ErrorLocation::IMPORT,
                    "Import \"" + name + "\" was not found or had errors.");
      }
    }

    file_->dependencies_[i] = import;
    // The record for lazy names is made at the first missing import and shared by the later ones,
    // so a file whose imports were all found keeps a null dependencies_once_.
    if (import == nullptr && lazy) {
      if (file_->dependencies_once_ == nullptr) {
        auto* record = tables_->AllocateLazyRecord<internal::LazyDependencies>();
        record->names = tables_->AllocateArray<const std::string*>(count);
        // Slots are cleared first because just the missing imports get a name; a null name marks a
        // position whose file is already in dependencies_.
        for (int j = 0; j < count; ++j) record->names[j] = nullptr;
        file_->dependencies_once_ = record;
      }
      file_->dependencies_once_->names[i] = tables_->AllocateString(name.data(), name.size());
    }
  }

  // Sized for the whole list, although invalid indexes are dropped, so the stored count may be
  // smaller than the allocation.
  int32_t* public_indices = tables_->AllocateArray<int32_t>(proto.public_dependency_size());
  int public_count = 0;
  for (int index : proto.public_dependency()) {
    // The check must come before the index is used on dependencies_ below. With 3 imports and the
    // public list 0, 3, 2, index 3 is reported, 0 and 2 are stored, and public_count ends at 2.
    if (index < 0 || index >= count) {
      ReportError(proto.name(), proto, ErrorLocation::OTHER, "Invalid public dependency index.");
      continue;
    }
    public_indices[public_count++] = index;
    // Imports that are re-exported never count as unused.
    if (!lazy) unused_imports_.erase(file_->dependencies_[index]);
  }
  file_->public_dependencies_ = public_indices;
  file_->public_dependency_count_ = public_count;

  visible_files_.clear();
  // Left empty in a lazy build, where imports may still be unresolved. In other builds a failed
  // import is null here, which AddVisibleFile ignores.
  if (!lazy) {
    for (int i = 0; i < count; ++i) AddVisibleFile(file_->dependencies_[i]);
  }

  // Same compaction as for the public list: bad indexes are reported and skipped, and the good
  // ones keep their order.
  int32_t* weak_array = tables_->AllocateArray<int32_t>(proto.weak_dependency_size());
  int weak_count = 0;
  for (int index : proto.weak_dependency()) {
    if (index < 0 || index >= count) {
      ReportError(proto.name(), proto, ErrorLocation::OTHER, "Invalid weak dependency index.");
      continue;
    }
    weak_array[weak_count++] = index;
  }
  file_->weak_dependencies_ = weak_array;
  file_->weak_dependency_count_ = weak_count;
}

// Builds a message and, by recursion, its nested messages into slots allocated by the caller.
// Errors are reported along the way without stopping, so the record gets completed even for bad
// input. The name pair and file are set first because the child builders read them from the
// parent, and the range checks come last because they read the finished arrays.
void DescriptorBuilder::BuildMessage(const DescriptorTvx& proto, const Descriptor* parent,
                                     Descriptor* result) {
  // Constructed in place, so the address stays valid for the children that store it as their
  // containing type and for the Symbol made from it below.
  new (result) Descriptor();
  const std::string& scope = parent != nullptr ? parent->full_name() : file_->package();
  result->all_names_ = MakeNamePair(scope, proto.name());
  const std::string& full_name = result->full_name();
  CheckIdentifier(proto.name(), full_name, proto);

  result->file_ = file_;
  result->containing_type_ = parent;
  result->is_placeholder_ = 0;
  result->is_unqualified_placeholder_ = 0;
  result->well_known_type_ = static_cast<uint8_t>(tables_->WellKnownType(full_name));

  // Oneofs come before fields, so their records are constructed by the time BuildField is given
  // this message.
  result->oneof_decl_count_ = proto.oneof_decl_size();
  result->real_oneof_decl_count_ = proto.oneof_decl_size();
  result->oneof_decls_ = tables_->AllocateArray<OneofDescriptor>(proto.oneof_decl_size());
  for (int i = 0; i < proto.oneof_decl_size(); ++i) {
    BuildOneof(proto.oneof_decl(i), result, &result->oneof_decls_[i]);
  }
  result->field_count_ = proto.field_size();
  result->fields_ = tables_->AllocateArray<FieldDescriptor>(proto.field_size());
  for (int i = 0; i < proto.field_size(); ++i) {
    BuildField(proto.field(i), result, &result->fields_[i], /*is_extension=*/false);
  }
  // The nested call gets this record as parent and takes its full name as scope, so all_names_
  // must be set by now.
  result->nested_type_count_ = proto.nested_type_size();
  result->nested_types_ = tables_->AllocateArray<Descriptor>(proto.nested_type_size());
  for (int i = 0; i < proto.nested_type_size(); ++i) {
    BuildMessage(proto.nested_type(i), result, &result->nested_types_[i]);
  }
  result->enum_type_count_ = proto.enum_type_size();
  result->enum_types_ = tables_->AllocateArray<EnumDescriptor>(proto.enum_type_size());
  for (int i = 0; i < proto.enum_type_size(); ++i) {
    BuildEnum(proto.enum_type(i), result, &result->enum_types_[i]);
  }
  result->extension_range_count_ = proto.extension_range_size();
  // The array pointer has to be assigned before the loop, because BuildExtensionRange subtracts it
  // from its result pointer to find the index.
  result->extension_ranges_ =
      tables_->AllocateArray<Descriptor::ExtensionRange>(proto.extension_range_size());
  for (int i = 0; i < proto.extension_range_size(); ++i) {
    BuildExtensionRange(proto.extension_range(i), result, &result->extension_ranges_[i]);
  }
  result->extension_count_ = proto.extension_size();
  result->extensions_ = tables_->AllocateArray<FieldDescriptor>(proto.extension_size());
  for (int i = 0; i < proto.extension_size(); ++i) {
    BuildField(proto.extension(i), result, &result->extensions_[i], /*is_extension=*/true);
  }
  result->reserved_range_count_ = proto.reserved_range_size();
  result->reserved_ranges_ =
      tables_->AllocateArray<Descriptor::ReservedRange>(proto.reserved_range_size());
  for (int i = 0; i < proto.reserved_range_size(); ++i) {
    const DescriptorTvx_ReservedRange& range = proto.reserved_range(i);
    // The end is exclusive: numbers 5 to 7 are held as start 5, end 8. A start of zero or less is
    // reported, but the range is kept and takes part in the later checks.
    result->reserved_ranges_[i] = {range.start(), range.end()};
    if (range.start() <= 0) {
      ReportError(full_name, range, ErrorLocation::NUMBER,
                  "Reserved numbers must be positive integers.");
    }
  }

  result->reserved_name_count_ = proto.reserved_name_size();
  result->reserved_names_ = tables_->AllocateArray<const std::string*>(proto.reserved_name_size());
  for (int i = 0; i < proto.reserved_name_size(); ++i) {
    const std::string& name = proto.reserved_name(i);
    result->reserved_names_[i] = tables_->AllocateString(name.data(), name.size());
  }

  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  result->kind_ = SymbolKind::MESSAGE;
  // Registered after its children, so a nested symbol enters the tables before the message around
  // it. The result can be ignored because RegisterSymbol reports a clash itself.
  RegisterSymbol(full_name, parent, proto.name(), proto, Symbol(result));

  // Must follow the loops above: it reads the ranges, names and fields from the record and uses
  // the same indexes on proto to place its errors.
  CheckMessageRanges(proto, result);
}

// Range bounds are written with inclusive ends in messages: end - 1.
void DescriptorBuilder::CheckMessageRanges(const DescriptorTvx& proto,
                                           const Descriptor* message) {
  const std::string& full_name = message->full_name();
  // Both ranges exclude their end, hence the strict comparisons. [5, 8) and [8, 10) only touch,
  // since 8 < 8 fails; [5, 8) and [7, 10) share 7, since 7 < 8 and 5 < 10 both hold.
  const auto overlaps = [](int32_t start_a, int32_t end_a, int32_t start_b, int32_t end_b) {
    return start_b < end_a && start_a < end_b;
  };

  for (int i = 0; i < message->reserved_range_count(); ++i) {
    const Descriptor::ReservedRange& first = *message->reserved_range(i);
    // Starting at i + 1 tests a pair once and keeps a range from being compared with itself.
    for (int j = i + 1; j < message->reserved_range_count(); ++j) {
      const Descriptor::ReservedRange& second = *message->reserved_range(j);
      if (overlaps(first.start, first.end, second.start, second.end)) {
        // The error is placed at the earlier range while the text names the later one first: [2,
        // 6) followed by [4, 9) reads "4 to 8 overlaps with already-defined range 2 to 5".
        // Widening to int64_t before the subtraction avoids overflow when the end is the smallest
        // int32_t.
        ReportError(full_name, proto.reserved_range(i), ErrorLocation::NUMBER,
                    strings::Substitute(
                        "Reserved range $0 to $1 overlaps with already-defined range $2 to $3.",
                        second.start, int64_t{second.end} - 1, first.start,
                        int64_t{first.end} - 1));
      }
    }
  }

  // Serves two purposes: it finds repeated names here and answers the field-name test below. A
  // name listed three times gives two reports.
  std::set<std::string> reserved_names;
  for (int i = 0; i < message->reserved_name_count(); ++i) {
    const std::string& name = message->reserved_name(i);
    if (!reserved_names.insert(name).second) {
      ReportError(name, proto, ErrorLocation::NAME,
                  strings::Substitute("Field name \"$0\" is reserved multiple times.", name));
    }
  }

  // The three tests are independent, so one field can be reported for an extension range, a
  // reserved number and a reserved name together.
  for (int i = 0; i < message->field_count(); ++i) {
    const FieldDescriptor* field = message->field(i);
    const int32_t number = field->number();
    for (int j = 0; j < message->extension_range_count(); ++j) {
      const Descriptor::ExtensionRange& range = *message->extension_range(j);
      // With the range [100, 200), field 199 is caught and field 200 is not.
      if (range.start <= number && number < range.end) {
        ReportError(field->full_name(), proto.extension_range(j), ErrorLocation::NUMBER,
                    strings::Substitute("Extension range $0 to $1 includes field \"$2\" ($3).",
                                        range.start, int64_t{range.end} - 1, field->name(),
                                        number));
      }
    }
    for (int j = 0; j < message->reserved_range_count(); ++j) {
      const Descriptor::ReservedRange& range = *message->reserved_range(j);
      if (range.start <= number && number < range.end) {
        ReportError(field->full_name(), proto.reserved_range(j), ErrorLocation::NUMBER,
                    strings::Substitute("Field \"$0\" uses reserved number $1.", field->name(),
                                        number));
      }
    }
    // The short field name is compared exactly, including case.
    if (reserved_names.count(field->name()) != 0) {
      ReportError(field->full_name(), proto.field(i), ErrorLocation::NAME,
                  strings::Substitute("Field name \"$0\" is reserved.", field->name()));
    }
  }

  // Reserved ranges are all compared, as they are a separate list; extension ranges are compared
  // from i + 1 on, so that a clashing pair is reported once.
  for (int i = 0; i < message->extension_range_count(); ++i) {
    const Descriptor::ExtensionRange& range = *message->extension_range(i);
    for (int j = 0; j < message->reserved_range_count(); ++j) {
      const Descriptor::ReservedRange& reserved = *message->reserved_range(j);
      if (overlaps(range.start, range.end, reserved.start, reserved.end)) {
        ReportError(full_name, proto.extension_range(i), ErrorLocation::NUMBER,
                    strings::Substitute(
                        "Extension range $0 to $1 overlaps with reserved range $2 to $3.",
                        range.start, int64_t{range.end} - 1, reserved.start,
                        int64_t{reserved.end} - 1));
      }
    }
    for (int j = i + 1; j < message->extension_range_count(); ++j) {
      const Descriptor::ExtensionRange& later = *message->extension_range(j);
      if (overlaps(range.start, range.end, later.start, later.end)) {
        ReportError(full_name, proto.extension_range(i), ErrorLocation::NUMBER,
                    strings::Substitute(
                        "Extension range $0 to $1 overlaps with already-defined range $2 to $3.",
                        later.start, int64_t{later.end} - 1, range.start,
                        int64_t{range.end} - 1));
      }
    }
  }
}

// Creates the oneof with no fields attached; parent must already have its full name, which becomes
// the scope. Registration comes last, when names, parent and kind are set, because the by-parent
// key is read from the record.
void DescriptorBuilder::BuildOneof(const OneofDescriptorTvx& proto, Descriptor* parent,
                                   OneofDescriptor* result) {
  new (result) OneofDescriptor();
  result->all_names_ = MakeNamePair(parent->full_name(), proto.name());
  CheckIdentifier(proto.name(), result->full_name(), proto);
  result->field_count_ = 0;
  result->fields_ = nullptr;
  result->options_ = nullptr;
  result->containing_type_ = parent;
  if (proto.has_options()) CopyOptions(proto.options(), result);
  result->kind_ = SymbolKind::ONEOF;
  RegisterSymbol(result->full_name(), parent, proto.name(), proto, Symbol(result));
}

// Copies the bounds even when they are bad, so the overlap checks later see the same values as
// proto. The result must be an element of parent's extension_ranges_ array.
void DescriptorBuilder::BuildExtensionRange(const DescriptorTvx_ExtensionRange& proto,
                                            const Descriptor* parent,
                                            Descriptor::ExtensionRange* result) {
  result->start = proto.start();
  result->end = proto.end();
  if (result->start <= 0) {
    ReportError(parent->full_name(), proto, ErrorLocation::NUMBER,
                "Extension numbers must be positive integers.");
  }
  // The end is exclusive, so start 10 with end 10 would be empty and is reported; start 10 with
  // end 11 holds just the number 10.
  if (result->start >= result->end) {
    ReportError(parent->full_name(), proto, ErrorLocation::NUMBER,
                "Extension range end number must be greater than start number.");
  }
  // The upper bound depends on the message's options; validation tests it.
  result->options_ = nullptr;
  if (proto.has_options()) {
    // The range's position is recovered from its address, which works only because result points
    // into this very array.
    const int index = static_cast<int>(result - parent->extension_ranges_);
    CopyExtensionRangeOptions(proto.options(), parent, index, result);
  }
}

}  // namespace veltra::tarvex
