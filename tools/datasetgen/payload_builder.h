// Builds random but reproducible encodings of a message type by walking the
// resolved schema model. Every payload is a valid encoding of its type:
// fields in field-number order, every required field set at every level,
// values of the declared types, strings as valid UTF-8, enums from their
// declared values, packed runs where the field is packed, and extensions and
// message-set items of the extensions the loaded schemas declare.
#ifndef TOOLS_DATASETGEN_PAYLOAD_BUILDER_H_
#define TOOLS_DATASETGEN_PAYLOAD_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/datasetgen/random.h"
#include "tools/tvxgen/schema.h"

namespace datasetgen {

// How full and how large the payloads of a dataset are.
struct PayloadProfile {
  int presence_percent = 60;  // chance that an optional field is set at the top level
  int presence_drop_per_level = 10;  // that chance falls by this much per nesting level
  int extension_percent = 25;  // of the optional fields chosen, the share of extensions kept
  int top_repeated_max = 4;  // elements of a top-level repeated field: 1..this
  int repeated_max = 3;      // elements of a nested repeated field: 1..this
  int max_depth = 4;         // deeper sub-messages carry their required fields only
  int string_max = 24;       // strings and bytes are 0..this bytes long
  // A payload whose size falls outside [min_size, max_size] is drawn again;
  // after kSizeAttempts draws the closest one is kept.
  size_t min_size = 0;
  size_t max_size = static_cast<size_t>(-1);
};

class PayloadBuilder {
 public:
  // `files` are every loaded, resolved schema file: their extensions are the
  // ones payloads may carry. The files must outlive the builder.
  PayloadBuilder(const std::vector<const tvxgen::File*>& files, PayloadProfile profile);

  // One encoding of `type`. False with `error` set when the type cannot be
  // encoded (its required fields nest without end).
  bool Build(const tvxgen::Message& type, Random* random, std::string* payload,
             std::string* error);

  static constexpr int kSizeAttempts = 64;
  // Nesting beyond this is taken as a cycle of required fields.
  static constexpr int kMaxNesting = 100;

 private:
  struct Extension {
    const tvxgen::Field* field;
    tvxgen::Syntax syntax;  // of the file that declares it
  };

  bool BuildOnce(const tvxgen::Message& type, std::string* payload, std::string* error);
  bool AppendMessage(const tvxgen::Message& type, int depth, std::string* out);
  bool AppendMessageSetItems(const tvxgen::Message& type, int depth, std::string* out);
  bool AppendField(const tvxgen::Field& field, tvxgen::Syntax syntax, int depth,
                   std::string* out);
  // One value without its tag. `nonzero` asks for a value a serializer would
  // write for a field without presence. This and the other Append functions
  // return false only when required fields nest beyond kMaxNesting.
  bool AppendValue(const tvxgen::Field& field, bool nonzero, int depth, std::string* out);
  // False, leaving `value` alone, when the enum has no suitable value.
  bool ChooseEnumValue(const tvxgen::Enum& type, bool nonzero, int64_t* value);
  uint64_t RandomInteger(int bits, bool is_signed, bool nonzero);
  double RandomReal(bool nonzero);
  std::string RandomString(bool nonempty);
  std::string RandomBytes(bool nonempty);
  size_t RandomLength(bool nonempty);
  bool Present(int depth);

  PayloadProfile profile_;
  std::map<const tvxgen::Message*, std::vector<Extension>> extensions_;
  Random* random_ = nullptr;
};

}  // namespace datasetgen

#endif  // TOOLS_DATASETGEN_PAYLOAD_BUILDER_H_
