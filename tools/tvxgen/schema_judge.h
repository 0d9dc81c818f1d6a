// The verdict on a set of schema files. tvxgen's own front end reads the
// files and builds the model its back ends print; whether a schema is valid
// is decided by the runtime that will load its description, so the tvxgen
// users run hands every file to a judge built on the runtime's own pool
// (pool_judge.h). The bootstrap tvxgen, which generates the runtime's own
// descriptor classes, runs without one.
#ifndef TOOLS_TVXGEN_SCHEMA_JUDGE_H_
#define TOOLS_TVXGEN_SCHEMA_JUDGE_H_

#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

class SchemaJudge {
 public:
  virtual ~SchemaJudge() = default;
  // Judges `files`, each listed after the files it imports, as the runtime
  // will load their descriptions. Reports every refusal to `diagnostics`,
  // located in its file, and returns false on any. On acceptance the judge
  // may write its resolution of names into the files' model, so that the
  // back ends print what the runtime resolved.
  [[nodiscard]] virtual bool Judge(const std::vector<File*>& files, Diagnostics* diagnostics) = 0;

  // Whether the run writes the files' C++ classes. A program that links
  // them registers every file's description at start-up, and the runtime
  // refuses there what a pool only warns of (two files' extensions of one
  // type with one number); a judge for C++ output refuses that too.
  void set_cpp_output(bool cpp_output) { cpp_output_ = cpp_output; }

 protected:
  bool cpp_output_ = false;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SCHEMA_JUDGE_H_
