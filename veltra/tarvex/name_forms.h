// The names derived from a field's name: its camel-case form (the name of a
// map field's entry type is built from it) and its default JSON name. Kept
// with the text support, so that tvxgen's front end names a map's entry
// type with the very rule the descriptor builder checks it by.
#ifndef VELTRA_TARVEX_NAME_FORMS_H_
#define VELTRA_TARVEX_NAME_FORMS_H_

#include <string>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

// "foo_bar" -> "fooBar" (lower_first) or "FooBar"; underscores are dropped
// and raise the next byte when it is a lower-case letter.
std::string ToCamelCase(TextPiece name, bool lower_first);
// The default JSON name: as ToCamelCase without touching the first byte.
std::string ToJsonName(TextPiece name);
// The name of the entry type of the map field `field_name`: "FooBarEntry".
std::string MapEntryTypeName(TextPiece field_name);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_NAME_FORMS_H_
