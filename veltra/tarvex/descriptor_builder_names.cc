// Names during a build: registering symbols and packages with their clash
// reports, the identifier rule, lookups through the pool chain with the
// import-visibility rule, scoped resolution of relative names (innermost
// scope first), and the placeholders that stand in for missing types and
// files when the pool allows them.
#include "veltra/tarvex/descriptor_builder.h"

#include <mutex>
#include <new>
#include <vector>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_builder_internal.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {

using internal::ContainsNul;

// Enters a symbol in two tables, by full name in the pool's and by parent in the file's, and
// returns true only when both accept it. The record behind the symbol must have its names, parent
// and kind set before the call. A name already taken is reported here, so callers need not report
// it again.
bool DescriptorBuilder::RegisterSymbol(const std::string& full_name, const void* parent,
                                       const std::string& short_name, const Message& proto,
                                       Symbol symbol) {
  // The by-parent key is read from the record the symbol designates.
  (void)parent;
  (void)short_name;
  // Checked before either table is touched, so a refused name leaves no entry behind.
  if (ContainsNul(full_name)) {
    ReportError(full_name, proto, ErrorLocation::NAME,
                "\"" + full_name + "\" contains null character.");
    return false;
  }
  if (tables_->AddSymbol(full_name, symbol)) {
    // A name new to the pool should also be new under its parent. A mismatch is logged when the
    // build has had no errors; with had_errors_ set it just returns false. The pool entry made
    // above is not taken back here.
    if (!file_tables_->AddSymbolUnderParent(symbol)) {
      if (!had_errors_) {
        TVX_LOG(ERROR)
            .AppendText("\"")
            .AppendString(full_name)
            .AppendText(
                "\" not previously defined in symbols_by_name_, but was defined in "
                "symbols_by_parent_; this shouldn't be possible.");
      }
      return false;
    }
    return true;
  }

  // The current holder of the name decides the wording: a clash inside this file names the scope,
  // a clash with another file names that file.
  const FileDescriptor* other_file = tables_->FindSymbol(full_name).GetFile();
  if (other_file == file_) {
    // For p.M.f the report reads "f" is already defined in "p.M"; a name without a dot has no
    // scope to mention.
    size_t dot = full_name.rfind('.');
    if (dot == std::string::npos) {
      ReportError(full_name, proto, ErrorLocation::NAME,
                  "\"" + full_name + "\" is already defined.");
    } else {
      ReportError(full_name, proto, ErrorLocation::NAME,
                  "\"" + full_name.substr(dot + 1) + "\" is already defined in \"" +
                      full_name.substr(0, dot) + "\".");
    }
  } else {
    ReportError(full_name, proto, ErrorLocation::NAME,
                "\"" + full_name + "\" is already defined in file \"" +
                    (other_file == nullptr ? std::string("null") : other_file->name()) + "\".");
  }
  return false;
}

// Enters a package and its outer levels as symbols, so a.b.c also makes a.b and a known. It works
// in three passes: measure and hash the levels, enter the new ones from the inside out, then check
// the spelling of those new ones. Several files may share a package; a level held by another kind
// of symbol is an error.
void DescriptorBuilder::RegisterPackage(const std::string& package, const Message& proto,
                                        const FileDescriptor* file) {
  if (ContainsNul(package)) {
    ReportError(package, proto, ErrorLocation::NAME,
                "\"" + package + "\" contains null character.");
    return;
  }
  // Every level's name is a prefix of the file's own package text (the
  // caller passes the file's package), and the hash of each prefix follows
  // from the one before, so a package of many levels costs memory and time
  // linear in its length. No recursion per level: a package may have tens of
  // thousands of them.
  const std::string& text = package == file->package()
                               ? *file->package_
                               : *tables_->AllocateString(package.data(),
                                                          static_cast<int64_t>(package.size()));
  // One prefix of the package text: its length from the start and the hash of those characters.
  struct Level {
    int64_t size;
    uint64_t hash;
  };
  std::vector<Level> levels;
  uint64_t hash = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The level is recorded before the dot goes into the hash, so its hash covers just the prefix.
    // For a.b the hash is 97 after a, 531 after the dot and 2753 after b, which gives the levels
    // {1, 97} and {3, 2753}. The unsigned cast gives bytes above 127 the same value whether char
    // is signed or not.
    if (text[i] == '.') levels.push_back({static_cast<int64_t>(i), hash});
    hash = 5 * hash + static_cast<unsigned char>(text[i]);  // StringHash's step
  }
  levels.push_back({static_cast<int64_t>(text.size()), hash});

  // Enter the levels from the whole name outwards, up to the first one the
  // pool already holds: a package's outer levels were entered with it.
  size_t first_new = levels.size();
  // first_new ends as the index of the outermost level entered here. For a.b.c with a already
  // known, a.b.c and a.b are entered and first_new stops at 1; if the whole package is known, it
  // stays at 3 and the checking loop does nothing.
  while (first_new > 0) {
    const Level& level = levels[first_new - 1];
    const TextPiece name(text.data(), level.size);
    Symbol existing = tables_->FindSymbol(name, level.hash);
    if (!existing.IsNull()) {
      // Finding a package here is the normal end of the walk. Another kind is reported, and the
      // levels outside it are not entered by this call.
      if (existing.kind() != SymbolKind::PACKAGE) {
        const FileDescriptor* other_file = existing.GetFile();
        const std::string level_name(name.data(), name.size());
        ReportError(level_name, proto, ErrorLocation::NAME,
                    "\"" + level_name +
                        "\" is already defined (as something other than a package) in file \"" +
                        (other_file == nullptr ? std::string("null") : other_file->name()) +
                        "\".");
      }
      break;
    }
    // The record stores a pointer into text plus the size and hash, so its cost does not grow with
    // the length of the prefix.
    auto* record = static_cast<PackageRecord*>(tables_->AllocateBytes(sizeof(PackageRecord)));
    *record = {SymbolKind::PACKAGE, text.data(), level.size, level.hash, file};
    tables_->AddSymbol(name, Symbol(record));
    --first_new;
  }

  // Then check each new level's own part, outermost first; the full name of
  // a level is spelled out only for a report.
  for (size_t i = first_new; i < levels.size(); ++i) {
    // The part starts one past the dot that ends the previous level. In a.b.c the sizes are 1, 3
    // and 5, so level 1 starts at 2 with size 1, which is b.
    const size_t part_start = i == 0 ? 0 : static_cast<size_t>(levels[i - 1].size) + 1;
    const size_t part_size = static_cast<size_t>(levels[i].size) - part_start;
    // Two dots in a row or a dot at either end give an empty part, which CheckIdentifier then
    // reports as a missing name.
    bool valid = part_size > 0;
    for (size_t j = part_start; valid && j < part_start + part_size; ++j) {
      const char c = text[j];
      valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_';
    }
    if (!valid) {
      CheckIdentifier(text.substr(part_start, part_size),
                      text.substr(0, static_cast<size_t>(levels[i].size)), proto);
    }
  }
}

// Accepts ASCII letters, digits and underscores, with no special rule for the first character, so
// a leading digit passes. It returns nothing and only reports; callers carry on with the name as
// it is.
void DescriptorBuilder::CheckIdentifier(const std::string& name, const std::string& full_name,
                                        const Message& proto) {
  if (name.empty()) {
    ReportError(full_name, proto, ErrorLocation::NAME, "Missing name.");
    return;
  }
  for (char c : name) {
    const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_';
    if (!valid) {
      ReportError(full_name, proto, ErrorLocation::NAME,
                  "\"" + name + "\" is not a valid identifier.");
    }
  }
}

// Stores the short name and the joined full name together in the tables, so the returned pair does
// not depend on the lifetime of the arguments.
const std::string* DescriptorBuilder::MakeNamePair(const std::string& scope,
                                                   const std::string& name) {
  return tables_->AllocateNamePairMovingFullName(name, internal::JoinScope(scope, name));
}

// Adds a file and, through its public dependencies, the files it passes on to importers. Ordinary
// imports of an import are not followed. The insert test stops the recursion at a file already
// seen, so shared or circular public imports end.
void DescriptorBuilder::AddVisibleFile(const FileDescriptor* file) {
  if (file == nullptr || !visible_files_.insert(file).second) return;
  // public_dependency resolves the imported file's lazy imports first.
  for (int i = 0; i < file->public_dependency_count(); ++i) {
    AddVisibleFile(file->public_dependency(i));
  }
}

// Looks in three places in order: the pool's own tables, its underlay, then its fallback database.
// The order lets a symbol that is already built win over one that would have to be loaded. No
// visibility rule applies at this stage.
Symbol DescriptorBuilder::FindSymbolInPoolChain(const DescriptorPool* pool,
                                                const std::string& name, bool build_it) {
  const auto find = [&] {
    Symbol result = pool->tables_->FindSymbol(name);
    if (result.IsNull() && pool->underlay_ != nullptr) {
      // The underlay is searched with build_it set to true whatever the caller passed; the flag
      // limits loading in this pool only.
      result = FindSymbolInPoolChain(pool->underlay_, name, /*build_it=*/true);
    }
    // A successful load puts its result in the pool's tables instead of returning it, so the name
    // is looked up once more.
    if (result.IsNull() && build_it && pool->TryLoadSymbolFromFallback(name)) {
      result = pool->tables_->FindSymbol(name);
    }
    return result;
  };
  // The builder's own pool is already locked by whoever started the build.
  if (pool == pool_) return find();
  // Other pools in the chain are locked one by one as the recursion reaches them. The test above
  // is needed because the builder's pool is already locked.
  return pool->WithLock("DescriptorBuilder lookup in an underlay pool", find);
}

// Adds import tracking to the plain lookup: finding a symbol in a visible file counts as use of
// that file, even when the caller later rejects the symbol.
Symbol DescriptorBuilder::FindSymbolAnywhere(const std::string& name, bool build_it) {
  Symbol result = FindSymbolInPoolChain(pool_, name, build_it);
  const FileDescriptor* file = result.GetFile();
  if (file != nullptr && (file == file_ || visible_files_.count(file) != 0)) {
    unused_imports_.erase(file);
  }
  return result;
}

bool DescriptorBuilder::FileInPackage(const FileDescriptor* file, const std::string& package) {
  const std::string& file_package = file->package();
  return file_package.compare(0, package.size(), package) == 0 &&
         (file_package.size() == package.size() || file_package[package.size()] == '.');
}

// Returns the symbol only if this file may refer to it: it is defined here, in a visible file, or
// the pool does not enforce imports. A symbol that exists but is out of reach comes back as null,
// and its file and name are kept for the error text.
Symbol DescriptorBuilder::FindVisibleSymbol(const std::string& name, bool build_it) {
  Symbol result = FindSymbolAnywhere(name, build_it);
  if (result.IsNull()) return result;
  if (!pool_->enforce_dependencies_) return result;

  const FileDescriptor* file = result.GetFile();
  if (file == file_ || visible_files_.count(file) != 0) return result;
  if (result.kind() == SymbolKind::PACKAGE) {
    // A package is visible when any visible file declares it.
    if (FileInPackage(file_, name)) return result;
    // A package symbol records a single file, which may not be visible although another file in
    // the same package is. The packages of the visible files are therefore compared directly.
    for (const FileDescriptor* visible : visible_files_) {
      if (visible != nullptr && FileInPackage(visible, name)) return result;
    }
  }
  // ReportUndefinedSymbol reads these two to suggest the missing import. A later hidden match in
  // the same resolution overwrites them.
  undeclared_file_ = file;
  undeclared_symbol_ = name;
  return Symbol();
}

Symbol DescriptorBuilder::ResolveName(const std::string& name, const std::string& relative_to,
                                      ResolveMode mode, bool build_it) {
  // Cleared at the start so that an error report after this call describes this name and not an
  // earlier one.
  undeclared_file_ = nullptr;
  misresolved_name_.clear();

  if (!name.empty() && name[0] == '.') return FindVisibleSymbol(name.substr(1), build_it);

  const size_t first_dot = name.find('.');
  const std::string first = first_dot == std::string::npos ? name : name.substr(0, first_dot);
  std::string scope = relative_to;
  // The last component of relative_to is dropped before the first try, since it is the element
  // itself. When no dot is left, the whole name is looked up as it stands.
  while (true) {
    size_t dot = scope.rfind('.');
    if (dot == std::string::npos) return FindVisibleSymbol(name, build_it);
    scope.erase(dot);

    // Remembers where the enclosing scope ends, so the tried component can be cut off again before
    // moving one level out.
    const size_t scope_size = scope.size();
    scope.append(1, '.').append(first);
    Symbol result = FindVisibleSymbol(scope, build_it);
    if (!result.IsNull()) {
      // For a dotted name only the first part has been found so far. If it is a message, enum,
      // service or package, the choice is final and a missing remainder fails, even if an outer
      // scope would have matched; other kinds cannot hold the rest, so the search moves outwards.
      // A name without dots is returned at once, unless RESOLVE_TYPES is set and it is neither a
      // message nor an enum.
      if (first.size() < name.size()) {
        const SymbolKind kind = result.kind();
        if (kind == SymbolKind::MESSAGE || kind == SymbolKind::ENUM ||
            kind == SymbolKind::SERVICE || kind == SymbolKind::PACKAGE) {
          // Once the first component names an aggregate, the rest must be
          // inside it.
          scope.append(name, first_dot, std::string::npos);
          result = FindVisibleSymbol(scope, build_it);
          if (result.IsNull()) misresolved_name_ = scope;
          return result;
        }
      } else if (mode != RESOLVE_TYPES || result.kind() == SymbolKind::MESSAGE ||
                 result.kind() == SymbolKind::ENUM) {
        return result;
      }
    }
    scope.erase(scope_size);
  }
}

// Falls back to a placeholder when the pool allows it. The result can still be null, since
// MakePlaceholder refuses a badly formed name, so callers must test it.
Symbol DescriptorBuilder::ResolveNameOrPlaceholder(const std::string& name,
                                                   const std::string& relative_to,
                                                   DescriptorPool::PlaceholderKind kind,
                                                   ResolveMode mode, bool build_it) {
  Symbol result = ResolveName(name, relative_to, mode, build_it);
  if (result.IsNull() && pool_->allow_placeholders_) result = pool_->MakePlaceholder(name, kind);
  return result;
}

// Words the error from what the last ResolveName left behind, so it has to be called before
// another name is resolved.
void DescriptorBuilder::ReportUndefinedSymbol(const std::string& element_name,
                                              const Message& proto, ErrorLocation location,
                                              const std::string& undefined_name) {
  // With neither hint the name was not found at all. The two cases below do not exclude each
  // other: a name can be both hidden by a missing import and caught by an inner scope, and then
  // both reports are made.
  if (undeclared_file_ == nullptr && misresolved_name_.empty()) {
    ReportError(element_name, proto, location, "\"" + undefined_name + "\" is not defined.");
    return;
  }
  if (undeclared_file_ != nullptr) {
    ReportError(element_name, proto, location,
                "\"" + undeclared_symbol_ + "\" seems to be defined in \"" +
                    undeclared_file_->name() + "\", which is not imported by \"" + filename_ +
                    "\".  To use it here, please add the necessary import.");
  }
  if (!misresolved_name_.empty()) {
    ReportError(element_name, proto, location,
                "\"" + undefined_name + "\" is resolved to \"" + misresolved_name_ +
                    "\", which is not defined. The innermost scope is searched first in name "
                    "resolution. Consider using a leading '.'(i.e., \"." +
                    undefined_name + "\") to start from the outermost scope.");
  }
}

// ------------------------------------------------------------- placeholders

namespace {

// Letters, digits, underscores and dots; no empty component except before a
// leading dot.
bool IsQualifiedName(TextPiece name) {
  if (name.empty()) return false;
  // Starting with false lets a leading dot through, while two dots in a row fail in the loop.
  bool last_was_dot = false;
  for (int64_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      if (last_was_dot) return false;
      last_was_dot = true;
      continue;
    }
    const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_';
    if (!valid) return false;
    last_was_dot = false;
  }
  // Refuses a trailing dot, and with it a name that is just a dot.
  return !last_was_dot;
}

}  // namespace

Symbol DescriptorPool::MakePlaceholder(TextPiece name, PlaceholderKind kind) const {
  if (!IsQualifiedName(name)) return Symbol();
  // A leading dot means the full name is known, so it is removed and the result is marked as
  // qualified. Without it the scope is a guess, and is_unqualified_placeholder_ records that.
  const bool qualified = name[0] == '.';
  TextPiece full = qualified ? name.Substr(1) : name;

  const std::string* package;
  TextPiece short_name;
  const int64_t dot = full.RFindChar('.');
  // Everything before the last dot is taken as the package: a.b.C gives package a.b and short name
  // C. Outer messages cannot be told from packages by the text alone.
  if (dot != TextPiece::npos) {
    package = tables_->AllocateString(full.data(), dot);
    short_name = full.Substr(static_cast<uint64_t>(dot) + 1);
  } else {
    package = &internal::GetEmptyString();
    short_name = full;
  }

  std::string file_name = full.ToString();
  file_name += ".placeholder.tvx";
  FileDescriptor* file = MakePlaceholderFile(file_name);
  // Replaces the empty package set by MakePlaceholderFile, so that the file agrees with the name
  // of the type inside it.
  file->package_ = package;

  if (kind == PLACEHOLDER_ENUM) {
    file->enum_type_count_ = 1;
    file->enum_types_ = tables_->AllocateArray<EnumDescriptor>(1);
    EnumDescriptor* placeholder = new (file->enum_types_) EnumDescriptor();
    placeholder->kind_ = SymbolKind::ENUM;
    placeholder->all_names_ = tables_->AllocateNamePairFromPieces(
        short_name.data(), short_name.size(), full.data(), full.size());
    placeholder->file_ = file;
    placeholder->options_ = &EnumOptions::default_instance();
    placeholder->is_placeholder_ = true;
    placeholder->is_unqualified_placeholder_ = !qualified;

    // The enum gets one value, numbered 0, so code that reads its first value finds a record
    // there.
    placeholder->value_count_ = 1;
    placeholder->values_ = tables_->AllocateArray<EnumValueDescriptor>(1);
    EnumValueDescriptor* value = new (placeholder->values_) EnumValueDescriptor();
    value->kind_ = SymbolKind::ENUM_VALUE;
    value->kind_in_enum_ = SymbolKind::ENUM_VALUE_IN_ENUM;
    // The value's full name takes the package as scope, not the enum: for a.E it is
    // a.PLACEHOLDER_VALUE, a sibling of the enum.
    value->all_names_ = tables_->AllocateNamePairFromCString(
        "PLACEHOLDER_VALUE",
        package->empty() ? std::string("PLACEHOLDER_VALUE") : *package + ".PLACEHOLDER_VALUE");
    value->number_ = 0;
    value->type_ = placeholder;
    value->options_ = &EnumValueOptions::default_instance();
    return Symbol(placeholder);
  }

  file->message_type_count_ = 1;
  file->message_types_ = tables_->AllocateArray<Descriptor>(1);
  Descriptor* placeholder = new (file->message_types_) Descriptor();
  placeholder->kind_ = SymbolKind::MESSAGE;
  placeholder->all_names_ = tables_->AllocateNamePairFromPieces(
      short_name.data(), short_name.size(), full.data(), full.size());
  placeholder->file_ = file;
  placeholder->options_ = &MessageOptions::default_instance();
  placeholder->is_placeholder_ = 1;
  placeholder->is_unqualified_placeholder_ = qualified ? 0 : 1;
  // Other message placeholders get no extension range, so the caller has to ask for this kind when
  // the type is to be extended.
  if (kind == PLACEHOLDER_EXTENDABLE_MESSAGE) {
    placeholder->extension_range_count_ = 1;
    placeholder->extension_ranges_ = tables_->AllocateArray<Descriptor::ExtensionRange>(1);
    // The end is exclusive, so the range accepts the numbers 1 to 536870911.
    placeholder->extension_ranges_[0] = {1, 536870912, nullptr};
  }
  return Symbol(placeholder);
}

// For callers that do not hold the pool's lock. Code running inside a build uses MakePlaceholder
// directly, because the lock is already held there.
Symbol DescriptorPool::MakePlaceholderLocked(TextPiece name, PlaceholderKind kind) const {
  return WithLock("DescriptorPool::MakePlaceholderLocked",
                  [&] { return MakePlaceholder(name, kind); });
}

// Creates an empty file record in the pool's memory, with shared default instances for options,
// tables and source info in place of null pointers. It is marked as finished, since no builder
// will complete it, and it is not added to the pool's file table here. The caller must hold the
// lock.
FileDescriptor* DescriptorPool::MakePlaceholderFile(TextPiece name) const {
  FileDescriptor* file = new (tables_->AllocateBytes(sizeof(FileDescriptor))) FileDescriptor();
  file->name_ = tables_->AllocateString(name.data(), name.size());
  file->package_ = &internal::GetEmptyString();
  file->pool_ = this;
  file->options_ = &FileOptions::default_instance();
  file->tables_ = &FileTables::EmptyInstance();
  file->source_code_info_ = &SourceCodeInfo::default_instance();
  file->is_placeholder_ = true;
  file->finished_building_ = true;
  file->syntax_ = FileDescriptor::SYNTAX_UNKNOWN;
  return file;
}

// Takes the lock around MakePlaceholderFile; BuildImports calls the unlocked form because its pool
// is locked during a build.
FileDescriptor* DescriptorPool::MakePlaceholderFileLocked(TextPiece name) const {
  return WithLock("DescriptorPool::MakePlaceholderFileLocked",
                  [&] { return MakePlaceholderFile(name); });
}

}  // namespace veltra::tarvex
