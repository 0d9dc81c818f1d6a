// Turns parsed files into a resolved model: gives every type its full name,
// finds the type each field names and turns defaults into their descriptor
// text. Whether the schema is valid (numbers, ranges, names, options,
// defaults) is the runtime builder's to judge (schema_judge.h); the resolver
// reports only what stops it from building the model (a type name it cannot
// resolve) and what the description cannot carry. A name defined twice keeps
// its first definition here. Files must be added after the files they
// import.
#ifndef TOOLS_TVXGEN_RESOLVER_H_
#define TOOLS_TVXGEN_RESOLVER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

class Resolver {
 public:
  // Problems the runtime's builder would judge too go to `judged`; values
  // the description cannot carry at all go to `unexpressible`.
  Resolver(Diagnostics* judged, Diagnostics* unexpressible)
      : diagnostics_(judged), unexpressible_(unexpressible) {}
  explicit Resolver(Diagnostics* diagnostics) : Resolver(diagnostics, diagnostics) {}

  void AddFile(File* file) { files_.push_back(file); }
  // False when any problem was reported.
  [[nodiscard]] bool ResolveAll();

 private:
  struct Symbol {
    enum class Kind { kPackage, kMessage, kEnum, kEnumValue, kField };
    Kind kind = Kind::kPackage;
    const Message* message = nullptr;
    const Enum* enumeration = nullptr;
    const Field* field = nullptr;  // kField: a field or extension (not a oneof)
    const File* file = nullptr;
  };

  void Error(const File& file, SourcePos pos, std::string message);
  // Names.
  void DeclareFile(File* file);
  void DeclareMessage(File* file, Message* message, const std::string& scope);
  void DeclareEnum(File* file, Enum* enumeration, const std::string& scope);
  void DeclarePackage(File* file);
  // Enters a symbol unless its name is taken; the builder refuses the second
  // definition.
  void AddSymbol(const std::string& full_name, const Symbol& symbol);
  // The symbol named `scope` "." `name` (or `name` alone in the empty
  // scope), whose name hashes to `hash`; null when there is none.
  const Symbol* FindSymbol(std::string_view scope, std::string_view name, uint64_t hash) const;
  const Symbol* FindSymbol(std::string_view full_name) const;
  // As FindSymbol, but null when `file` cannot see the symbol's file.
  const Symbol* FindVisibleSymbol(const File& file, std::string_view scope, std::string_view name,
                                  uint64_t hash);
  bool IsVisible(const File& file, const Symbol& symbol, std::string_view full_name);
  // Contents.
  void ResolveMessage(File* file, Message* message);
  void CheckEnum(const File& file, const Enum& enumeration);
  void ResolveField(File* file, Field* field, const std::string& scope);
  void ResolveExtension(File* file, Field* field, const std::string& scope);
  void ResolveDefault(const File& file, Field* field);
  void ResolveService(File* file, Service* service);
  void CheckOptions(const File& file, const std::vector<OptionSetting>& options);
  // Numbers the description keeps as int32.
  void CheckFitsInt32(const File& file, SourcePos pos, int64_t number, const char* what);
  // The message or enum named `name` as seen from `scope` in `file`; null
  // after reporting when there is none.
  const Symbol* LookupType(const File& file, const std::string& name, const std::string& scope,
                           SourcePos pos);
  const std::set<const File*>& VisibleFiles(const File* file);

  Diagnostics* diagnostics_;
  Diagnostics* unexpressible_;
  std::vector<File*> files_;
  // Symbols by the hash of their full name. Names are views: a package
  // level's into its file's package text, every other name's into names_, so
  // a package of many levels costs memory linear in its length and each
  // level's hash follows from the one before.
  struct SymbolEntry {
    std::string_view name;
    Symbol symbol;
  };
  std::unordered_multimap<uint64_t, SymbolEntry> symbols_;
  std::deque<std::string> names_;
  std::map<const File*, std::set<const File*>> visible_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_RESOLVER_H_
