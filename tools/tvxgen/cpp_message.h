// The C++ back end's view of one message type, and the pieces of generated
// code emitted for it, each printed through a CppPrinter at its current
// depth. Each piece lives in its own file, with one function per emitted
// member:
//   cpp_message_class.cc      the class declaration and inline accessors;
//   cpp_message_lifecycle.cc  construction, destruction, Clear, merge, copy,
//                             swap and IsInitialized;
//   cpp_message_parse.cc      ParseFields;
//   cpp_message_serialize.cc  ByteSize and WriteFields.
#ifndef TOOLS_TVXGEN_CPP_MESSAGE_H_
#define TOOLS_TVXGEN_CPP_MESSAGE_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/cpp_type_facts.h"
#include "tools/tvxgen/layout.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// What the user of the C++ back end chooses for every file of a run, and
// what follows from it for the run's types.
struct CppOptions {
  // Types of at least this many fields parse through the runtime's shared
  // table loop instead of a generated loop of their own (0: none). See
  // PlanTableParse.
  size_t table_parse_min_fields = 0;
  // Filled by PlanTableParse: the types that parse through their tables,
  // and the types whose table another type's table names (the first, and
  // their sub-message types). Other types get no table at all, so a run
  // without table-driven types generates what it would without the option.
  std::set<const Message*> table_parsed;
  std::set<const Message*> table_named;
};

// Decides which types of the run's files parse through tables: those of at
// least table_parse_min_fields fields whose every field the table can
// describe and whose sub-message types this run generates (their tables
// must exist).
void PlanTableParse(const std::vector<const File*>& run_files, CppOptions* options);

struct CppMessage {
  // The options matter only to ParseFields and the parse tables. `facts`
  // answers what depends on the other types; it must outlive this.
  CppMessage(const MessageLayout& layout, const CppOptions& options, const CppTypeFacts& facts);

  const Message* message;
  const File* file;
  MessageLayout layout;
  std::string cls;         // the class name, unqualified
  const CppTypeFacts* facts;
  // Whether the type has has-bit words: some field records its presence in
  // a has-bit (every singular field of a tvx2 type, the `optional` fields of
  // a tvx3 type; see TakesHasBit).
  bool has_bits = false;
  int has_bit_words = 0;
  bool message_set = false;
  bool zero_fields = false;  // derives from ZeroFieldsBase
  bool tvx3 = false;
  // Sub-message, string and long varint writes go through shared
  // out-of-line writers (see CppTypeFacts::CompactWriters).
  bool compact_writers = false;
  bool table_parsed = false;  // see CppOptions
  bool table_named = false;
  // Held by a repeated field (directly or inside a held type) of its file:
  // its many instances in one message set different optional fields.
  bool held_in_lists = false;

  // Whether which optional fields are set varies from instance to instance
  // (a type held in lists, or any type of a large schema, whose types other
  // files may hold in lists). Their per-field presence tests mispredict
  // about every other time, so size, write and clear code handles such
  // fields masked by their has-bits instead of behind a test where it can.
  // Other types see the same pattern payload after payload, predicted.
  bool PresenceVaries() const { return has_bits && (held_in_lists || compact_writers); }

  // The field's has-bit index, or -1.
  int HasBit(const Field& field) const;
  // Whether the field has a has-bit. A tvx3 type can hold fields of both
  // kinds: those with one behave as in a tvx2 type, the others are present
  // when not zero.
  bool HasPresenceBit(const Field& field) const { return HasBit(field) >= 0; }
  // "_has_bits_[w]" and the mask "0x...u" of the field's bit.
  std::string HasWord(const Field& field) const;
  std::string HasMask(const Field& field) const;
  // Singular fields in layout order: all of them, those with a has-bit and
  // those without. And fields in number order.
  std::vector<const Field*> SingularInLayoutOrder() const;
  std::vector<const Field*> WithHasBitInLayoutOrder() const;
  std::vector<const Field*> WithoutHasBitInLayoutOrder() const;
  const std::vector<const Field*>& ByNumber() const { return by_number_; }
  // The field after `field` in number order, or null after the last.
  const Field* NextByNumber(const Field& field) const;
  std::vector<const Field*> Required() const;
  // What precedes the definition of a member of kind `kind` ("parse",
  // "clear", "size" or "write"). A payload of a large schema runs one kind
  // of member over many types in turn (Clear, then ParseFields; ByteSize
  // over the whole tree, then WriteFields), so such files keep each kind's
  // code together instead of interleaved class by class: a pass then runs
  // through one stretch of each file's code instead of pages spread over
  // all of it. It runs the same instructions from as many cache lines; what
  // it saves is that spread over pages.
  std::string CodeGroup(const char* kind) const {
    return compact_writers ? std::string("TVX_CODE_GROUP(\"") + kind + "\") " : std::string();
  }
  // The required fields' has-bits: word -> mask of its required bits.
  std::map<int, uint32_t> RequiredMasks() const;

 private:
  std::vector<const Field*> by_number_;
  // Each field's place in by_number_, by its index in message->fields.
  std::vector<size_t> number_rank_;
};

// Header pieces.
void EmitClassDeclaration(const CppMessage& m, CppPrinter* p);
void EmitDefaultInstanceDeclaration(const CppMessage& m, CppPrinter* p);
void EmitInlineAccessors(const CppMessage& m, CppPrinter* p);

// Source pieces.
// `metadata_slot` is the expression TypeMetadata returns.
void EmitLifecycle(const CppMessage& m, const std::string& metadata_slot, CppPrinter* p);
void EmitParse(const CppMessage& m, CppPrinter* p);
void EmitSerialize(const CppMessage& m, CppPrinter* p);

// Parse tables (cpp_message_parse_table.cc), for the types PlanTableParse
// chose. The header's declarations of the file's tables that other tables name,
// and of the struct that defines them.
void EmitParseTableDeclarations(const File& file, const std::vector<MessageLayout>& layouts,
                                const CppOptions& options, CppPrinter* p);
// Every type's table, in the source after the member definitions.
void EmitParseTables(const File& file, const std::vector<MessageLayout>& layouts,
                     const CppOptions& options, const CppTypeFacts& facts, CppPrinter* p);
// ParseFields of a type parsed by its table.
void EmitTableParse(const CppMessage& m, CppPrinter* p);
// The file's struct that table-driven classes befriend so that their tables
// may name their private members.
std::string ParseTablesFriend(const File& file);

// The constructor's member-initializer list (": Base(...),", then one
// initializer a line, indented two more than the first): the base built
// with `base_init`, repeated fields and the extension set bound to
// `arena_arg`, every other field at its unset value.
std::string MemberInitializers(const CppMessage& m, const std::string& base_init,
                               const std::string& arena_arg);

// Presence of a singular field in `object` ("this->" when empty): its
// has-bit, or for a field without one a value other than zero (a float or
// double compares unequal to 0.0, so -0.0 is absent and NaN present).
std::string PresenceExpr(const CppMessage& m, const Field& field, const std::string& object);

// A new sub-message for the singular message field `field` on `arena`, and
// the statement that drops the field's sub-message when it is cleared. A
// tvx3 field without a has-bit drops its sub-message on Clear (presence is
// the pointer): off an arena the dropped instance is kept, cleared, for the
// next new one.
std::string NewSubMessageExpr(const CppMessage& m, const Field& field, const std::string& arena);
std::string DropSubMessageStatement(const Field& field);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_MESSAGE_H_
