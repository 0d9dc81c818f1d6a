// Turns parsed files into a resolved model: gives every type its full name,
// finds the type each field names, turns defaults into their descriptor text
// and checks numbers, names and options. Files must be added after the files
// they import.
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
  explicit Resolver(Diagnostics* diagnostics) : diagnostics_(diagnostics) {}

  void AddFile(File* file) { files_.push_back(file); }
  // False when any problem was reported.
  bool ResolveAll();

 private:
  struct Symbol {
    enum class Kind { kPackage, kMessage, kEnum, kEnumValue, kField };
    Kind kind = Kind::kPackage;
    const Message* message = nullptr;
    const Enum* enumeration = nullptr;
    const Field* field = nullptr;  // kField: a field or extension (not a oneof)
    const File* file = nullptr;
  };
  // A custom option (or a field inside an option), checked once every file
  // is resolved, as the runtime's option interpreter would interpret it.
  struct PendingOption {
    const File* file;
    const OptionSetting* option;
    int scope;               // OptionScope
    std::string name_scope;  // extension names resolve relative to it
    int element;             // which element's options it sets
  };

  void Error(const File& file, SourcePos pos, std::string message);
  // Names.
  void DeclareFile(File* file);
  void DeclareMessage(File* file, Message* message, const std::string& scope);
  void DeclareEnum(File* file, Enum* enumeration, const std::string& scope);
  void DeclarePackage(File* file);
  bool AddSymbol(const std::string& full_name, const Symbol& symbol, const File& file,
                 SourcePos pos);
  // The symbol named `scope` "." `name` (or `name` alone in the empty
  // scope), whose name hashes to `hash`; null when there is none.
  const Symbol* FindSymbol(std::string_view scope, std::string_view name, uint64_t hash) const;
  const Symbol* FindSymbol(std::string_view full_name) const;
  // Contents.
  void ResolveMessage(File* file, Message* message);
  void CheckEnum(const File& file, const Enum& enumeration);
  void ResolveField(File* file, Field* field, const std::string& scope);
  void ResolveExtension(File* file, Field* field, const std::string& scope);
  void ResolveDefault(const File& file, Field* field);
  void CheckOptions(const File& file, const std::vector<OptionSetting>& options, int scope,
                    const std::string& name_scope);
  // The builder's whole-file rules (resolver_rules.cc).
  void CheckBuilderRules(const File& file);
  void CheckMessageRules(const File& file, const Message& message);
  // `containing` is null for an extension.
  void CheckFieldRules(const File& file, const Field& field, const Message* containing);
  // Custom options (resolver_options.cc).
  void CheckPendingOptions();
  // False after reporting when the option is one the runtime would refuse;
  // `set_paths` holds the field paths the element's earlier options set.
  bool CheckCustomOption(const PendingOption& pending,
                         std::vector<std::vector<const Field*>>* set_paths);
  // Reports a required field that an element's options set through paths
  // leave unset; the runtime's reparse of the options would fail on it.
  void CheckRequiredFieldsSet(const PendingOption& last,
                              const std::vector<std::vector<const Field*>>& set_paths);
  // `leaf_file` declares the leaf; `depth_budget` is how deep an aggregate
  // value may nest messages below the options message and the name's path.
  bool CheckCustomOptionValue(const PendingOption& pending, const Field& leaf,
                              const File* leaf_file, int depth_budget);
  // Reads an aggregate value's text as the runtime's text-format parser
  // reads it into the option's message type (resolver_aggregate.cc).
  class AggregateChecker;
  bool CheckAggregateValue(const PendingOption& pending, const Field& leaf, int depth_budget);
  // The symbol `name` names relative to `relative_to`, as the runtime's
  // builder resolves option names (innermost scope first); null when none.
  // `misresolved` is set when the first part resolved but the rest did not.
  const Symbol* ResolveOptionName(const File& file, const std::string& name,
                                  const std::string& relative_to, std::string* misresolved);
  const Symbol* FindVisible(const File& file, const std::string& full_name);
  void CheckRanges(const File& file, const Message& message);
  // The message or enum named `name` as seen from `scope` in `file`; null
  // after reporting when there is none.
  const Symbol* LookupType(const File& file, const std::string& name, const std::string& scope,
                           SourcePos pos);
  const std::set<const File*>& VisibleFiles(const File* file);

  Diagnostics* diagnostics_;
  std::vector<File*> files_;
  std::vector<PendingOption> pending_options_;
  int option_elements_ = 0;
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
  // (extendee full name, number) -> the extension that took it.
  std::map<std::pair<std::string, int64_t>, const Field*> extension_numbers_;
};

// The shortest decimal text that reads back as the same double or float, with
// "inf", "-inf" and "nan" for the special values.
std::string FormatDoubleShortest(double value);
std::string FormatFloatShortest(float value);
// Bytes as C-escaped text with octal escapes for non-printable bytes.
std::string EscapeBytesCStyle(const std::string& bytes);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_RESOLVER_H_
