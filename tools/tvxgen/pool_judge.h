// The judge of the tvxgen users run: every file, imports first, is built
// from its description into a fresh DescriptorPool of the runtime, the same
// builder and option interpreter a program runs when it loads the file. The
// pool's refusals are reported at the place in the schema text of the
// element they name, and its warnings, placed alike, as warnings. The pool
// sees a map field written map<key, value> as the repeated field of an entry
// type the schema never names: its refusals of such a field name the map and
// its entry type, and a refusal that only follows from another (a default
// refused both as a repeated field's and as a message's) is said once. For C++
// output the files must also register together at a program's start-up
// (start_up_check.h).
#ifndef TOOLS_TVXGEN_POOL_JUDGE_H_
#define TOOLS_TVXGEN_POOL_JUDGE_H_

#include <vector>

#include "tools/tvxgen/schema_judge.h"

namespace tvxgen {

class PoolJudge : public SchemaJudge {
 public:
  // On acceptance, every field's message or enum type and every extension's
  // extendee are set in the model to what the pool resolved.
  [[nodiscard]] bool Judge(const std::vector<File*>& files, Diagnostics* diagnostics) override;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_POOL_JUDGE_H_
