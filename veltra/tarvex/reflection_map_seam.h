// The operations of map fields that Reflection calls. A map field is kept
// both as a hash map and as a list of map-entry messages (its entries
// view); these calls reach that object without Reflection knowing its
// layout.
//
// The map field layer defines them.
#ifndef VELTRA_TARVEX_REFLECTION_MAP_SEAM_H_
#define VELTRA_TARVEX_REFLECTION_MAP_SEAM_H_

#include <cstdint>

namespace veltra::tarvex {

class MapFieldBase;
class RepeatedPtrFieldBase;

namespace internal {

// MapFieldBase::Clear.
void ClearMapField(MapFieldBase* map);
// MapFieldBase::MapSize: the map's own element count.
int MapFieldMapSize(const MapFieldBase& map);
// MapFieldBase::EntriesViewCurrent.
bool MapFieldEntriesViewCurrent(const MapFieldBase& map);
// MapFieldBase::MapCurrent: the map is not older than the entries view.
bool MapFieldMapCurrent(const MapFieldBase& map);
// MapFieldBase::EntriesView: the read view, brought up to date first.
const RepeatedPtrFieldBase& MapFieldEntriesView(const MapFieldBase& map);
// MapFieldBase::MutableEntriesView: the write view, brought up to date and
// then marked as the newer copy.
RepeatedPtrFieldBase* MapFieldMutableEntriesView(MapFieldBase* map);
// MapFieldBase::Swap.
void SwapMapFields(MapFieldBase* map1, MapFieldBase* map2);
// MapFieldBase::MergeFrom: merges two current maps directly.
void MergeMapFields(const MapFieldBase& from, MapFieldBase* to);
// MapFieldBase::SpaceUsedLocked.
uint64_t MapFieldSpaceUsed(const MapFieldBase& map);
// Walks a current map whose values are messages: true when every value
// reports IsInitialized.
bool MapMessageValuesInitialized(const MapFieldBase& map);
// Walks a current map whose values are messages: marks the map modified and
// drops the unknown fields of every value.
void DropUnknownFieldsOfMapValues(MapFieldBase* map);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTION_MAP_SEAM_H_
