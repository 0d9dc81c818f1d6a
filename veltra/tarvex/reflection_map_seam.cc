// Weak defaults of the map field operations Reflection calls: a program
// whose types have no map fields never reaches them.
#include "veltra/tarvex/reflection_map_seam.h"

#include "veltra/tarvex/logging.h"

// Lets Reflection link without the map field layer by giving each map operation a body that
// ignores its arguments and stops in MapFieldsMissing. The weak attribute makes a strong
// definition of the same signature win at link time, with no duplicate-symbol error, so these
// signatures must stay in step with the header.
#define TVX_MAP_SEAM_DEFAULT __attribute__((weak))

namespace veltra::tarvex::internal {
namespace {

// The operation text opens the logged sentence, so callers pass a phrase such as "Sizing a map
// field". Being noreturn, it lets the value-returning defaults below end without a return
// statement.
[[noreturn]] void MapFieldsMissing(const char* operation) {
  TVX_LOG(FATAL).AppendText(operation).AppendText(
      " needs map fields, which this program does not contain.");
  // Keeps the noreturn promise visible to the compiler, which cannot tell that the log statement
  // ends the call.
  throw FatalException("", 0, operation);  // not reached: FATAL throws
}

}  // namespace

TVX_MAP_SEAM_DEFAULT void ClearMapField(MapFieldBase*) {
  MapFieldsMissing("Clearing a map field");
}
TVX_MAP_SEAM_DEFAULT int MapFieldMapSize(const MapFieldBase&) {
  MapFieldsMissing("Sizing a map field");
}
TVX_MAP_SEAM_DEFAULT bool MapFieldEntriesViewCurrent(const MapFieldBase&) {
  MapFieldsMissing("Reading a map field");
}
TVX_MAP_SEAM_DEFAULT bool MapFieldMapCurrent(const MapFieldBase&) {
  MapFieldsMissing("Reading a map field");
}
TVX_MAP_SEAM_DEFAULT const RepeatedPtrFieldBase& MapFieldEntriesView(
    const MapFieldBase&) {
  MapFieldsMissing("Reading a map field's entries");
}
TVX_MAP_SEAM_DEFAULT RepeatedPtrFieldBase* MapFieldMutableEntriesView(
    MapFieldBase*) {
  MapFieldsMissing("Writing a map field's entries");
}
TVX_MAP_SEAM_DEFAULT void SwapMapFields(MapFieldBase*, MapFieldBase*) {
  MapFieldsMissing("Swapping map fields");
}
TVX_MAP_SEAM_DEFAULT void MergeMapFields(const MapFieldBase&, MapFieldBase*) {
  MapFieldsMissing("Merging map fields");
}
TVX_MAP_SEAM_DEFAULT uint64_t MapFieldSpaceUsed(const MapFieldBase&) {
  MapFieldsMissing("Measuring a map field");
}
TVX_MAP_SEAM_DEFAULT bool MapMessageValuesInitialized(const MapFieldBase&) {
  MapFieldsMissing("Checking map values");
}
TVX_MAP_SEAM_DEFAULT void DropUnknownFieldsOfMapValues(MapFieldBase*) {
  MapFieldsMissing("Dropping unknown fields of map values");
}

}  // namespace veltra::tarvex::internal
