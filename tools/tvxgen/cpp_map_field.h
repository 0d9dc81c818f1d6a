// Map fields in C++ output. A generated class keeps each map field as the
// runtime's DynamicMapField, at the offset its layout words give, so that
// reflection, the text printer and dynamic messages see it as they see a
// dynamic message's map; typed accessors (veltra/tarvex/generated_map_field.h)
// reach the same store by key. The entry type is generated as an ordinary
// nested class: it is the prototype of the map's entries view.
//
// A map field is kept out of the layout's field order (MessageLayout::maps)
// and out of the type's number order, so the emitters of other fields never
// see one; each piece of a class with maps calls the matching function
// below. Parsing, sizing and writing a map go through the runtime's
// reflective wire format, which parses, keeps the last of equal keys, and
// writes entries as dynamic messages do.
#ifndef TOOLS_TVXGEN_CPP_MAP_FIELD_H_
#define TOOLS_TVXGEN_CPP_MAP_FIELD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// Whether any type of the file has a map field.
bool FileHasMapFields(const File& file);

// Whether `message` is the entry type of a map field. Its default instance
// is declared right after its class, as the containing type's constant
// default instance points its map at it.
bool IsMapEntry(const Message& message);

// The names a map field's accessors and storage take.
std::vector<std::string> MapFieldMembers(const Field& field);

// Class declaration: the data members, and the accessors of one field.
void PrintMapDataMembers(CppPrinter* p, const CppMessage& m);
void PrintMapAccessorDeclarations(CppPrinter* p, const Field& field);
void PrintMapInlineAccessors(CppPrinter* p, const CppMessage& m, const Field& field);
// Prints the maps' entries of a member-initializer list, each after ",\n  ";
// bound to `arena_arg` (none when empty).
void PrintMapMemberInitializers(CppPrinter* p, const CppMessage& m, const std::string& arena_arg);

// Statements inside the lifecycle members. `from` names the source message.
void PrintMapMerge(CppPrinter* p, const CppMessage& m, const std::string& from);
void PrintMapClear(CppPrinter* p, const CppMessage& m);
void PrintMapSwap(CppPrinter* p, const CppMessage& m);
void PrintMapIsInitialized(CppPrinter* p, const CppMessage& m);

// The cases of ParseFields' switch, and the maps' part of ByteSize and
// WriteFields.
void PrintMapParseCases(CppPrinter* p, const CppMessage& m);
void PrintMapSize(CppPrinter* p, const CppMessage& m);
// The writes of the maps numbered below `below` from `*next` on (an index
// into the type's maps), advancing `*next`: fields go out in number order.
void PrintMapWritesBelow(CppPrinter* p, const CppMessage& m, int64_t below, size_t* next);
// The number of the map `next` (an index as above), or INT64_MAX past the
// last.
int64_t MapNumberAt(const CppMessage& m, size_t next);

// ByteSize and WriteFields of a map's entry type: those of the runtime's
// reflective wire format, which writes every field of an entry, set or
// not, as a dynamic message's entry is written.
void PrintMapEntrySerialize(CppPrinter* p, const CppMessage& m);
// For a map's entry type whose message values may lack required fields,
// the statement that has a full parse judge the result by IsInitialized
// (an unset value counts, as in a dynamic entry); empty otherwise.
std::string MapEntryParseNote(const CppMessage& m);
// IsInitialized of a map's entry type: the runtime's reflective check, which
// judges an entry's unset message value as a dynamic entry's.
void PrintMapEntryIsInitialized(CppPrinter* p, const CppMessage& m);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_MAP_FIELD_H_
