// Turns parsed files into a resolved model: gives every type its full name,
// finds the type each field names, turns defaults into their descriptor text
// and checks numbers, names and options. Files must be added after the files
// they import.
#ifndef TOOLS_TVXGEN_RESOLVER_H_
#define TOOLS_TVXGEN_RESOLVER_H_

#include <map>
#include <set>
#include <string>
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
    const File* file = nullptr;
  };

  void Error(const File& file, SourcePos pos, std::string message);
  // Names.
  void DeclareFile(File* file);
  void DeclareMessage(File* file, Message* message, const std::string& scope);
  void DeclareEnum(File* file, Enum* enumeration, const std::string& scope);
  bool AddSymbol(const std::string& full_name, const Symbol& symbol, const File& file,
                 SourcePos pos);
  // Contents.
  void ResolveMessage(File* file, Message* message);
  void CheckEnum(const File& file, const Enum& enumeration);
  void ResolveField(File* file, Field* field, const std::string& scope);
  void ResolveExtension(File* file, Field* field, const std::string& scope);
  void ResolveDefault(const File& file, Field* field);
  void CheckOptions(const File& file, const std::vector<OptionSetting>& options, int scope);
  void CheckRanges(const File& file, const Message& message);
  // The message or enum named `name` as seen from `scope` in `file`; null
  // after reporting when there is none.
  const Symbol* LookupType(const File& file, const std::string& name, const std::string& scope,
                           SourcePos pos);
  const std::set<const File*>& VisibleFiles(const File* file);

  Diagnostics* diagnostics_;
  std::vector<File*> files_;
  std::map<std::string, Symbol> symbols_;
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
