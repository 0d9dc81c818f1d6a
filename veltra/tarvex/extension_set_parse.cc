// ExtensionSet parsing from a coded stream, and the tag lookup that every
// extension parser and writer shares.
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::internal {

bool ExtensionSet::FindExtensionInfoForTag(int wire_type, int field_number,
                                           ExtensionFinder* finder,
                                           ExtensionInfo* info,
                                           bool* was_packed_on_wire) {
  if (!finder->Find(field_number, info)) return false;
  const int expected = ExtensionWireTypeOf(info->type);
  *was_packed_on_wire = false;
  if (wire_type == 2 && info->is_repeated) {
    if (static_cast<unsigned>(expected) > 5) {
      TVX_LOG_AT(FATAL, 83).AppendText("can't reach here.");
    }
    // Every repeated primitive accepts the packed form, declared or not.
    if (expected == 0 || expected == 1 || expected == 5) {
      *was_packed_on_wire = true;
      return true;
    }
  }
  return wire_type == expected;
}

bool ExtensionSet::FindExtensionInfoFromTag(uint32_t tag,
                                            ExtensionFinder* finder,
                                            int* field_number,
                                            ExtensionInfo* info,
                                            bool* was_packed_on_wire) {
  *field_number = static_cast<int>(tag >> 3);
  return FindExtensionInfoForTag(static_cast<int>(tag & 7), *field_number,
                                 finder, info, was_packed_on_wire);
}

}  // namespace veltra::tarvex::internal
