#include "veltra/tarvex/generated_map_field.h"

#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"

namespace veltra::tarvex::internal {

void MergeMapField(const DynamicMapField& from, Message* to, const FieldDescriptor* field,
                   DynamicMapField* to_field) {
  // An empty source leaves the target as it is, whichever side of it is
  // current: reflection merges only the fields it lists as set.
  const int count = from.EntriesViewCurrent() ? from.EntriesView().Size() : from.MapSize();
  if (count == 0) return;
  if (ReflectiveWireFormat::ReadsMapDirectly(field)) {
    // By key, from's map brought up to date first, as the parse and the
    // writers see it.
    from.GetMap();
    to_field->MergeFrom(from);
    return;
  }
  const Reflection* reflection = to->GetReflection();
  for (const Message& entry : from.EntriesView()) {
    reflection->AddMessage(to, field)->MergeFromMessage(entry);
  }
}

}  // namespace veltra::tarvex::internal
