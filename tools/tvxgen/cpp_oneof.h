// The C++ code of a message type's declared oneofs (a tvx3 `optional`
// field's synthetic oneof is not one: it behaves as a field with a has-bit).
//
// The members of one oneof share a union, `<oneof>_` of type `<Oneof>Union`,
// after the type's other fields; `_oneof_case_[i]`, one 32-bit word per
// declared oneof in declaration order, holds the field number of the set
// member of the i-th oneof, 0 for none. The layout words name both
// (cpp_file.cc), which is where reflection and the generated code agree on
// them: the runtime reads its oneofs from there alone. A set string
// member points at its own string (heap or arena) and a set message member
// at its own sub-message; an unset member's storage is never read.
//
// Each member has the accessors of a singular field (has_x, x, set_x,
// mutable_x, clear_x); setting one first clears the member that is set.
// Each oneof adds the enum `<Oneof>Case` (`k<Member>` = its number,
// `<ONEOF>_NOT_SET` = 0), `<oneof>_case()` and `clear_<oneof>()`, which
// frees a string or sub-message off an arena and leaves it to the arena on
// one.
#ifndef TOOLS_TVXGEN_CPP_ONEOF_H_
#define TOOLS_TVXGEN_CPP_ONEOF_H_

#include <string>
#include <vector>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

struct CppMessage;
class CppPrinter;

// Names, each made safe from reserved words: the union member ("value_"),
// the case enum ("ValueCase"), its unset constant ("VALUE_NOT_SET"), the
// case accessor ("value_case") and a member's constant ("kIntValue").
std::string OneofUnionMember(const Oneof& oneof);
// The union's type ("ValueUnion") and a member's name inside it
// ("int_value_").
std::string OneofUnionType(const Oneof& oneof);
std::string UnionMemberName(const Field& member);
std::string OneofCaseEnum(const Oneof& oneof);
std::string OneofNotSet(const Oneof& oneof);
std::string OneofCaseAccessor(const Oneof& oneof);
std::string OneofClear(const Oneof& oneof);
std::string OneofMemberConstant(const Field& member);

// The members of the message's `index`-th declared oneof, in declaration
// order.
std::vector<const Field*> OneofMembers(const Message& message, int index);

// The presence test of a oneof member in `object` ("this->" when empty).
std::string OneofMemberPresence(const Field& member, const std::string& object);

// The statement that makes `member` the set member of its oneof when it is
// not: clears the oneof, gives a string or message member a new empty
// value on `arena`, then sets the case word.
std::string OneofSwitchTo(const CppMessage& m, const Field& member, const std::string& arena);

// Header pieces: the public enum and members of each oneof, the unions and
// case words among the private data members, and the inline accessors.
void PrintOneofDeclarations(CppPrinter* p, const CppMessage& m);
void PrintOneofDataMembers(CppPrinter* p, const CppMessage& m);
// Prints the initializers of the unions and case words, each after ",\n  ".
void PrintOneofMemberInitializers(CppPrinter* p, const CppMessage& m);
void PrintOneofMemberAccessors(CppPrinter* p, const CppMessage& m, const Field& member);
void PrintOneofCaseAccessors(CppPrinter* p, const CppMessage& m);

// Source pieces: clear_<oneof>() of each oneof, and the statements other
// members run for every oneof.
void PrintOneofClearFunctions(CppPrinter* p, const CppMessage& m);
// Calls clear_<oneof>() of each (Clear, DestroyFields).
void PrintClearOneofs(CppPrinter* p, const CppMessage& m);
// Sets every case word to unset (InitFields).
void PrintResetOneofCases(CppPrinter* p, const CppMessage& m);
// Merges the set member of each oneof of `from` (MergeFromSame and the copy
// constructor).
void PrintMergeOneofs(CppPrinter* p, const CppMessage& m);
// MergeFromSame's step before the oneofs' merge: on the heap, each oneof
// whose message member `from`'s member replaces has that member taken off
// (the oneof left unset) and handed to the merge scope, which deletes it
// once the outermost merge is done: `from` may be that member or lie within
// it (a message merged from a message it holds). Nothing for oneofs
// without message members.
void PrintTakeReplacedOneofMembers(CppPrinter* p, const CppMessage& m);
// Exchanges the unions and case words with `other` (same arena).
void PrintSwapOneofs(CppPrinter* p, const CppMessage& m);
// Fails IsInitialized for a set message member that is not initialized.
void PrintOneofsInitialized(CppPrinter* p, const CppMessage& m);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_ONEOF_H_
