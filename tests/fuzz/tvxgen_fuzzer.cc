// The schema generator as users run it: the input is the text of one schema
// file, which may import the repository's own schemas (held in memory). It
// is tokenized, parsed, resolved and judged by the runtime's own pool (the
// file after its imports, built there from tvxgen's descriptions); a file
// the pool accepts goes through the description, layout and C++ back ends,
// and its description must parse as a FileDescriptorTvx. Every refusal must
// come with its reason, one line a problem; what tvxgen prints and the JSON
// it writes hold no raw control character and are valid UTF-8, whatever
// bytes the schema's names hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/repository_schemas.h"
#include "tools/tvxgen/cpp_backend.h"
#include "tools/tvxgen/cpp_file.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/layout.h"
#include "tools/tvxgen/layout_backend.h"
#include "tools/tvxgen/outline_backend.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/shown_text.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.tvx.h"

namespace tarvex_fuzz {
namespace {

constexpr char kInputPath[] = "fuzz/input.tvx";

// The repository's schemas under the registered paths the build uses.
const tvxgen::MemorySourceTree& RepositorySchemas() {
  static const tvxgen::MemorySourceTree* tree = [] {
    auto* made = new tvxgen::MemorySourceTree();
    AddRepositorySchemas({"benchmarks", "veltra/tarvex", "plugin"}, made);
    return made;
  }();
  return *tree;
}

// The input file over the repository's schemas.
class InputTree : public tvxgen::SourceTree {
 public:
  explicit InputTree(std::string input) : input_(std::move(input)) {}
  std::optional<tvxgen::SourceText> Open(const std::string& registered_path) const override {
    if (registered_path == kInputPath) return tvxgen::SourceText{input_, kInputPath};
    return RepositorySchemas().Open(registered_path);
  }

 private:
  std::string input_;
};

// Text with no control character but newlines, all valid UTF-8.
void CheckShown(const std::string& text, const char* what) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = tvxgen::Utf8SequenceAt(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    if (length == 0 || (c < 0x20 && c != '\n') || c == 0x7f || c1) Disagree(what);
    i += length == 0 ? 1 : length;
  }
}

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvex_fuzz;
  static const bool silenced = (SilenceLogs(), RepositorySchemas(), true);
  (void)silenced;
  if (size > (1u << 18)) return 0;
  InputTree tree(std::string(reinterpret_cast<const char*>(data), size));
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  const tvxgen::File* file = schemas.Load(kInputPath);
  tvxgen::PoolJudge judge;
  // Judged as for C++ output, which the rest generates: the files must also
  // register together at a program's start-up.
  judge.set_cpp_output(true);
  if (file == nullptr || !diagnostics.empty() || !schemas.Resolve(&judge)) {
    // Every refusal comes with its reason.
    if (diagnostics.empty()) Disagree("schema refused without a diagnostic");
    const std::string said = diagnostics.ToString();
    CheckShown(said + diagnostics.WarningsToString(), "a raw control byte in a message");
    size_t lines = 0;
    for (const char c : said) lines += c == '\n' ? 1 : 0;
    if (lines != diagnostics.size()) Disagree("a problem not on one line");
    return 0;
  }
  CheckShown(tvxgen::OutlineJson({file}), "a raw control byte in the outline");
  CheckShown(tvxgen::LayoutReportJson({file}), "a raw control byte in the layout report");
  const std::string description = tvxgen::EncodeDescription(*file);
  veltra::tarvex::FileDescriptorTvx parsed;
  if (!parsed.ParseFromString(description)) Disagree("generated description does not parse");
  (void)tvxgen::ComputeFileLayouts(*file);
  // The C++ checks (stems, name clashes) judge any schema cleanly.
  tvxgen::Diagnostics cpp_refusals;
  (void)tvxgen::CheckCppSupport({file}, &cpp_refusals);
  (void)tvxgen::GenerateCppHeader(*file);
  (void)tvxgen::GenerateCppSource(*file);
  // Every type the table can describe gets a parse table.
  tvxgen::CppOptions tables;
  tables.table_parse_min_fields = 1;
  tvxgen::PlanTableParse({file}, &tables);
  (void)tvxgen::GenerateCppHeader(*file, tables);
  (void)tvxgen::GenerateCppSource(*file, tables);
  return 0;
}
