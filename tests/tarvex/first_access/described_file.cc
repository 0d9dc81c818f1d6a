/*
 * Turns schema text into a file registered with the generated database, or into tvxgen's
 * diagnostics, and records what the runtime logs. Both paths load the text from an in-memory tree
 * that also holds its imports. The captured lines sit in one process-wide list, so a test starts
 * the capture before the pool lookup whose errors it wants to read.
 */
#include "tests/tarvex/first_access/described_file.h"

#include <deque>
#include <fstream>
#include <sstream>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"

namespace tvxtest {
namespace {

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened yields an empty
// string, not an error.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The schema `text` under `name`, beside the repository's files `imports`.
tvxgen::MemorySourceTree SchemaTree(const std::string& name, const std::string& text,
                                    const std::vector<std::string>& imports) {
  tvxgen::MemorySourceTree tree;
  for (const std::string& path : imports) tree.Add(path, ReadSource(path));
  tree.Add(name, text);
  return tree;
}

// Allocated once and never destroyed, so a line logged while the process exits still has a list to
// go to.
std::vector<std::string>& Log() {
  static std::vector<std::string>* const log = new std::vector<std::string>;
  return *log;
}

// Keeps the text alone, so tests compare entries without level or position.
void Capture(veltra::tarvex::LogLevel, const char*, int32_t, const std::string& text) {
  Log().push_back(text);
}

}  // namespace

bool RegisterDescribedFile(const std::string& name, const std::string& text,
                           const std::vector<std::string>& imports) {
  tvxgen::MemorySourceTree tree = SchemaTree(name, text, imports);
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet set(&tree, &diagnostics);
  if (set.Load(name) == nullptr) return false;
  (void)set.Resolve();  // refuses the options under test; the rest resolved
  // The database keeps a pointer to the bytes for the life of the process.
  static std::deque<std::string>* const kept = new std::deque<std::string>;
  // A deque leaves its elements in place as it grows, so pointers handed out for earlier files
  // stay valid; a vector could move them.
  const std::string& bytes = kept->emplace_back(tvxgen::EncodeDescription(*set.Find(name)));
  veltra::tarvex::DescriptorPool::AddGeneratedFile(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

std::string TvxgenVerdict(const std::string& name, const std::string& text,
                          const std::vector<std::string>& imports) {
  tvxgen::MemorySourceTree tree = SchemaTree(name, text, imports);
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet set(&tree, &diagnostics);
  tvxgen::PoolJudge judge;
  // A failed load skips the judging, and whatever was diagnosed until then is still returned.
  if (set.Load(name) != nullptr) (void)set.Resolve(&judge);
  return diagnostics.ToString();
}

void CaptureLog() {
  Log().clear();
  veltra::tarvex::SetLogHandler(&Capture);
}

// This is the live list, not a copy: the next CaptureLog() empties it under a held reference.
const std::vector<std::string>& CapturedLog() { return Log(); }

}  // namespace tvxtest
