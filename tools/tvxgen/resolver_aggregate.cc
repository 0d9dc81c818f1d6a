// Aggregate option values: the runtime's option interpreter reads the text
// between the braces with its text-format parser into a message of the
// option's type, and a text it cannot read ends the generated program at
// start-up. So the text is read here the same way, against the resolved
// model of that type: field and extension names, `{}`/`<>` messages, `[..]`
// lists, literal forms and ranges per field type, singular fields set twice,
// required fields left unset and the nesting limit. The first refusal is
// reported in the interpreter's words.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/tvxgen/options.h"
#include "tools/tvxgen/resolver.h"
#include "tools/tvxgen/tokenizer.h"

namespace tvxgen {

namespace {

// Parses the text by recursive descent with one token of lookahead, building no message but a tree
// of Instance nodes that holds what the later checks need. CheckAggregateValue makes one
// AggregateChecker per option value; its Check drives ParseField, which finds the named field,
// tests it against what is already set and passes the value to ParseValueOf, and message values
// recurse through ParseMessageField. Fail keeps the first error, and the false it returns unwinds
// the recursion. Only after a full parse are required fields and then UTF-8 looked at. The type,
// enum and extendee pointers of the model must be resolved before this runs.
const char kAnyFullName[] = "veltra.tarvex.Any";
// Both prefixes end in the slash, because ParseAnyField appends one to the host it has read before
// comparing.
const char kAnyHostPrefix[] = "type.veltra.dev/";
const char kAnyAltHostPrefix[] = "type.tarvex.dev/";

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Letters beyond "f" get a value too ("g" is 16, "z" is 35), so the caller must still compare the
// result with its base.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The runtime tokenizer's integer reading: 0x hexadecimal, a leading 0
// octal, no value above `max_value`.
bool ParseIntegerText(const std::string& text, uint64_t max_value, uint64_t* output) {
  size_t pos = 0;
  uint64_t base = 10;
  // The prefix picks the base: "10" is 10, "010" is 8 and "0x10" is 16. A lone "0" takes the octal
  // path and still reads as 0, while "08" is refused because 8 is no octal digit.
  if (!text.empty() && text[0] == '0') {
    if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      pos = 2;
    } else {
      base = 8;
    }
  }
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit_value = DigitValue(text[pos]);
    if (digit_value < 0 || static_cast<uint64_t>(digit_value) >= base) return false;
    const uint64_t digit = static_cast<uint64_t>(digit_value);
    // Tests for overflow before multiplying, so that nothing wraps; the first half keeps the
    // subtraction from going below zero. With a limit of 4294967295 and 429496729 read so far, a
    // further 5 gives (4294967295 - 5) / 10 = 429496729 and passes, while a further 6 gives
    // 429496728 and is refused.
    if (digit > max_value || value > (max_value - digit) / base) return false;
    value = value * base + digit;
  }
  *output = value;
  return true;
}

// A tvx3 optional field may carry a oneof index as well, but it shares its oneof with no other
// choice the text could make, so it is kept out of the oneof conflict check.
bool IsRealOneofMember(const Field& field) { return field.oneof_index >= 0 && !field.tvx3_optional; }

// One message the text fills: which fields it has set, for the singular
// and required checks, and the messages below it.
struct Instance {
  // Stays null when the field's message type was not resolved; ParseMessageField then refuses
  // before it reads the body.
  const Message* type = nullptr;
  std::set<int64_t> present;               // fields and extensions by number
  std::map<int, const Field*> oneof_case;  // oneof index -> its set member
  std::vector<std::pair<const Field*, std::unique_ptr<Instance>>> children;
};

}  // namespace

// Reads the aggregate text; refusals are reported by the caller.
class Resolver::AggregateChecker {
 public:
  // `depth_budget`: how deep the value may nest messages, the recursion
  // limit the interpreter gives its parser for this option.
  AggregateChecker(Resolver* resolver, const File& file, const std::string& text,
                   int depth_budget)
      : resolver_(resolver),
        file_(file),
        text_(text),
        tokenizer_(text_),
        recursion_limit_(depth_budget),
        budget_(depth_budget) {
    // Loads the first token, since every reading method looks at current_ before it advances.
    Advance();
  }

  // False with `error` set when the runtime's parser would refuse the text.
  bool Check(const Message& type, std::string* error) {
    Instance root;
    root.type = &type;
    // The top level has no closing delimiter and runs to the end of the text, so a stray "}"
    // reaches ParseField and is refused there as no identifier. The flag is tested as well because
    // Advance can record an error while the method that called it still returns true.
    while (!error_set_ && current_.kind != TokenKind::kEnd) {
      if (!ParseField(&root)) break;
    }
    if (error_set_) {
      *error = error_;
      return false;
    }
    // Needs the finished tree: fields may come in any order, so a required field can only be
    // called missing once the whole text is read.
    std::vector<std::string> missing;
    CollectMissing(root, "", &missing);
    if (!missing.empty()) {
      std::string list;
      for (const std::string& path : missing) {
        if (!list.empty()) list += ", ";
        list += path;
      }
      *error = "Message missing required fields: " + list;
      return false;
    }
    // Checked by the interpreter once the text has parsed.
    if (!utf8_error_.empty()) {
      *error = utf8_error_;
      return false;
    }
    return true;
  }

 private:
  void Advance() {
    // A tokenizer error is final. The error token stays current, matches nothing the parser looks
    // for, and so ends every loop that waits for a particular token.
    if (current_.kind == TokenKind::kError) return;
    previous_ = current_;
    current_ = tokenizer_.Next();
    if (current_.kind == TokenKind::kError) {
      Fail(current_.text);
      return;
    }
    // The schema's comments are none of the text format's, whose tokenizer
    // reads their "/" as a symbol no field can start with.
    if (current_.has_leading || current_.has_trailing_of_previous || !current_.detached.empty()) {
      Fail("\"//\" and \"/* */\" comments are not text format; its comments start with \"#\".");
      return;
    }
  }
  bool LookingAt(const char* text) const {
    // The kind is compared too, so that a quoted string whose content is "{" is not taken for the
    // brace.
    return current_.kind == TokenKind::kSymbol && current_.text == text;
  }
  bool TryConsume(const char* text) {
    if (!LookingAt(text)) return false;
    Advance();
    return true;
  }
  // The token as written (a string with its quotes); the end of input is "".
  std::string CurrentText() const {
    if (current_.kind == TokenKind::kEnd || current_.kind == TokenKind::kError) return "";
    // Token offsets count from the start of text_, the same string the tokenizer was given.
    return text_.substr(current_.offset, current_.end_offset - current_.offset);
  }
  bool Fail(const std::string& message) {
    // Later failures are often consequences of the first, so only the first is kept. Returning
    // false lets a caller report and leave in one statement.
    if (!error_set_) {
      error_set_ = true;
      error_ = message;
    }
    return false;
  }
  bool Expect(const char* text) {
    if (TryConsume(text)) return true;
    return Fail(std::string("Expected \"") + text + "\", found \"" + CurrentText() + "\".");
  }
  bool TakeBudget() {
    // Tested before it is lowered: a budget of 2 admits a message within a message below the
    // option's own, and a third level is refused. A caller gives the level back with ++budget_ on
    // success only, as a failure ends the whole parse.
    if (budget_ <= 0) {
      return Fail("Message is too deep, the parser exceeded the configured recursion limit of " +
                  std::to_string(recursion_limit_) + ".");
    }
    --budget_;
    return true;
  }

  bool ReadIdentifier(std::string* identifier) {
    if (current_.kind != TokenKind::kIdentifier) {
      return Fail("Expected identifier, got: " + CurrentText());
    }
    *identifier = current_.text;
    Advance();
    return true;
  }
  bool ReadDottedName(std::string* name) {
    if (!ReadIdentifier(name)) return false;
    while (TryConsume(".")) {
      std::string part;
      if (!ReadIdentifier(&part)) return false;
      name->append(".").append(part);
    }
    return true;
  }
  bool ReadUnsigned(uint64_t max_value, uint64_t* value) {
    if (current_.kind != TokenKind::kInteger) {
      return Fail("Expected integer, got: " + CurrentText());
    }
    // A digit the base does not allow is reported with the same words as a value above the limit,
    // because ParseIntegerText returns false for both.
    if (!ParseIntegerText(current_.text, max_value, value)) {
      return Fail("Integer out of range (" + current_.text + ")");
    }
    Advance();
    return true;
  }
  bool ReadSigned(uint64_t max_magnitude, bool* is_zero) {
    const bool negative = TryConsume("-");
    uint64_t magnitude;
    // Two's complement reaches one further below zero than above it: for a 32-bit field
    // "-2147483648" is accepted and "2147483648" refused. For 64 bits the raised limit,
    // 9223372036854775808, still fits the unsigned type.
    if (!ReadUnsigned(negative ? max_magnitude + 1 : max_magnitude, &magnitude)) return false;
    *is_zero = magnitude == 0;
    return true;
  }
  // `is_zero` is false for -0.0, whose bits are not all zero.
  bool ReadDouble(bool* is_zero) {
    const bool negative = TryConsume("-");
    *is_zero = false;
    if (current_.kind == TokenKind::kInteger) {
      // Refers into current_, so both tests and the message must be done with it before Advance
      // replaces the token.
      const std::string& text = current_.text;
      // A plain "0" passes, having no second character, while "0x1F" and "010" are refused,
      // although an integer field would take both.
      if (text.size() >= 2 && text[0] == '0' &&
          (text[1] == 'x' || text[1] == 'X' || (text[1] >= '0' && text[1] <= '7'))) {
        return Fail("Expect a decimal number, got: " + text);
      }
      *is_zero = !negative && text.find_first_not_of('0') == std::string::npos;
      Advance();
      return true;
    }
    if (current_.kind == TokenKind::kFloat) {
      *is_zero = !negative && current_.text.find_first_of("123456789") == std::string::npos;
      // An exponent's digits do not make the value non-zero.
      const size_t e = current_.text.find_first_of("eE");
      // In "0e5" the search above finds the 5 and calls the value non-zero; looking only at the
      // "0" before the exponent corrects that. "1e0" stays non-zero.
      if (!negative && e != std::string::npos) {
        *is_zero = current_.text.substr(0, e).find_first_of("123456789") == std::string::npos;
      }
      Advance();
      return true;
    }
    if (current_.kind == TokenKind::kIdentifier) {
      // The words are matched in any case, so "NaN" and "INFINITY" are read too. The value counts
      // as non-zero, as is_zero was cleared at the start.
      const std::string word = Lowercase(current_.text);
      if (word != "inf" && word != "infinity" && word != "nan") {
        return Fail("Expected double, got: " + word);
      }
      Advance();
      return true;
    }
    return Fail("Expected double, got: " + CurrentText());
  }
  // Adjacent strings are one value; `bytes` (when given) receives it.
  bool ReadString(bool* is_empty, std::string* bytes = nullptr) {
    if (current_.kind != TokenKind::kString) return Fail("Expected string, got: " + CurrentText());
    *is_empty = true;
    // The value is empty only if every piece is: "" followed by "a" is not. The bytes of all
    // pieces are joined before the UTF-8 check, so a character split between two pieces is judged
    // whole.
    while (current_.kind == TokenKind::kString) {
      if (!current_.text.empty()) *is_empty = false;
      if (bytes != nullptr) *bytes += current_.text;
      Advance();
    }
    return true;
  }

  // Whether the runtime's parse checks the field's strings for UTF-8: a
  // string field declared in a tvx3 file (an extension's own file).
  bool ChecksUtf8(const Field& field, const Message& containing) const {
    const File* file = containing.file;
    if (!field.extendee_name.empty()) {
      // The containing type's file says nothing about an extension, which may be declared
      // elsewhere, so its symbol is looked up to find the declaring file. If there is no such
      // symbol, the string goes unchecked.
      const Symbol* symbol = resolver_->FindSymbol(field.full_name);
      file = symbol != nullptr ? symbol->file : nullptr;
    }
    return file != nullptr && file->syntax == Syntax::kTvx3;
  }

  // The extension `name` of `type`, resolved as the interpreter's finder
  // resolves it: from the type's own scope outwards; a message-set item
  // also by the name of its message type.
  const Field* LookupExtension(const Message& type, const std::string& name) {
    std::string misresolved;
    // A refused name comes back from here as null, and ParseField words the error; what is put in
    // misresolved is not used.
    const Symbol* symbol =
        resolver_->ResolveOptionName(file_, name, type.full_name + ".x", &misresolved);
    if (symbol == nullptr) return nullptr;
    if (symbol->kind == Symbol::Kind::kField) {
      // Null for the name of a oneof, which is also entered as a kField symbol but has no Field
      // behind it. The extendee compared below is the pointer that ResolveExtension fills in.
      const Field* field = symbol->field;
      // Only an extension of this very type can be set in it.
      if (field == nullptr || field->extendee != &type) return nullptr;
      return field;
    }
    if (symbol->kind == Symbol::Kind::kMessage && symbol->message != nullptr &&
        IsMessageSet(type)) {
      const Message* item = symbol->message;
      // The item must itself declare an optional extension of this set whose type is the item. The
      // text then names the message, and the extension found inside it is the field that gets set.
      for (const Field& extension : item->extensions) {
        if (extension.extendee == &type && extension.type == FieldType::kMessage &&
            extension.label == Label::kOptional && extension.message_type == item) {
          return &extension;
        }
      }
    }
    return nullptr;
  }

  // A field the text names by its plain name; null when there is none.
  const Field* LookUpField(const Message& type, const std::string& name, bool* reserved) {
    const Field* found = nullptr;
    for (const Field& field : type.fields) {
      if (field.name == name) found = &field;
    }
    if (found == nullptr) {
      // The parser names a group field by its type's name in lower case. For a group Bar the field
      // is "bar": the text "Bar" misses above, is found here by "bar", and passes the name test
      // below. The text "bar" is found at once but fails that test, as does "BAR".
      const std::string lower = Lowercase(name);
      for (const Field& field : type.fields) {
        if (field.name == lower && field.type == FieldType::kGroup) found = &field;
      }
    }
    // A group is written by its type's name, not by its field's.
    if (found != nullptr && found->type == FieldType::kGroup &&
        (found->message_type == nullptr || found->message_type->name != name)) {
      found = nullptr;
    }
    if (found == nullptr) {
      // Sets the flag but does not clear it, so the caller must start it at false. The match is
      // exact, with no lowering of case.
      for (const std::string& reserved_name : type.reserved_names) {
        if (reserved_name == name) *reserved = true;
      }
    }
    return found;
  }

  bool ParseField(Instance* instance) {
    const Message& type = *instance->type;
    // The order of the conditions matters: the bracket is consumed only when the type has the name
    // and the shape of Any, so otherwise it is left for the extension branch. Within an Any, a
    // bracket is read as a type URL and no extension is tried.
    if (type.full_name == kAnyFullName && IsAnyType(type) && TryConsume("[")) {
      return ParseAnyField(instance);
    }
    const Field* field = nullptr;
    std::string name;
    if (TryConsume("[")) {
      if (!ReadDottedName(&name) || !Expect("]")) return false;
      field = LookupExtension(type, name);
      if (field == nullptr) {
        return Fail("Extension \"" + name + "\" is not defined or is not an extension of \"" +
                    type.full_name + "\".");
      }
    } else {
      if (!ReadIdentifier(&name)) return false;
      bool reserved = false;
      field = LookUpField(type, name, &reserved);
      if (field == nullptr) {
        // A reserved name is skipped with its value, leaving no trace in the instance, so it may
        // be repeated freely.
        if (reserved) return SkipUnknownField();
        return Fail("Message type \"" + type.full_name + "\" has no field named \"" + name +
                    "\".");
      }
    }

    // Checked before the value is read, so a second mention is refused whatever its value. A zero
    // in a field without presence was not recorded by MarkSet, and therefore does not count as a
    // first mention.
    if (!field->is_repeated() && instance->present.count(field->number) != 0) {
      return Fail("Non-repeated field \"" + name + "\" is specified multiple times.");
    }
    if (IsRealOneofMember(*field)) {
      auto it = instance->oneof_case.find(field->oneof_index);
      // Only members that MarkSet recorded are found here; the message names the member that came
      // first, to show where the conflict lies.
      if (it != instance->oneof_case.end() && it->second != field) {
        const std::string oneof_name =
            static_cast<size_t>(field->oneof_index) < type.oneofs.size()
                ? type.oneofs[static_cast<size_t>(field->oneof_index)].name
                : std::string();
        return Fail("Field \"" + name + "\" is specified along with field \"" +
                    it->second->name + "\", another member of oneof \"" + oneof_name + "\".");
      }
    }

    const bool is_message = field->type == FieldType::kMessage || field->type == FieldType::kGroup;
    // The colon is optional before a message, so "a { }" and "a: { }" read alike; every other type
    // requires it.
    if (is_message) {
      TryConsume(":");
    } else if (!Expect(":")) {
      return false;
    }
    // The list form is for repeated fields alone; a singular field leaves "[" to its value reader,
    // which refuses it. "[]" is accepted and sets nothing, while "[1,]" fails because a value must
    // follow each comma.
    if (field->is_repeated() && TryConsume("[")) {
      if (!TryConsume("]")) {
        for (;;) {
          if (!ParseValueOf(instance, *field)) return false;
          if (TryConsume("]")) break;
          if (!Expect(",")) return false;
        }
      }
    } else if (!ParseValueOf(instance, *field)) {
      return false;
    }
    // At most one separator is taken, and none is needed. In "a: 1;;" the second semicolon reaches
    // the next ParseField, which refuses it.
    if (!TryConsume(";")) TryConsume(",");
    return true;
  }

  // Whether a singular field without presence keeps its set state for a
  // value that is all zero bits: only fields with presence do.
  static bool HasPresence(const Message& type, const Field& field) {
    // The order decides: a message, a real oneof member, a tvx3 optional field or an extension has
    // presence whatever the file's syntax. Only the remaining singular fields depend on it, and a
    // type without a file is treated as having presence.
    if (field.is_repeated()) return false;
    if (field.type == FieldType::kMessage || field.type == FieldType::kGroup) return true;
    if (IsRealOneofMember(field) || field.tvx3_optional) return true;
    if (!field.extendee_name.empty()) return true;
    return type.file == nullptr || type.file->syntax != Syntax::kTvx3;
  }

  void MarkSet(Instance* instance, const Field& field, bool zero) {
    // For a plain tvx3 int32 field, "a: 0 a: 5" is accepted because the zero leaves no mark, but
    // "a: 5 a: 0" is refused by ParseField, the 5 having been recorded.
    if (!HasPresence(*instance->type, field) && zero) return;
    instance->present.insert(field.number);
    if (IsRealOneofMember(field)) instance->oneof_case[field.oneof_index] = &field;
  }

  bool ParseValueOf(Instance* instance, const Field& field) {
    bool zero = false;
    switch (field.type) {
      case FieldType::kInt32:
      case FieldType::kSint32:
      case FieldType::kSfixed32:
        if (!ReadSigned(2147483647u, &zero)) return false;
        break;
      case FieldType::kInt64:
      case FieldType::kSint64:
      case FieldType::kSfixed64:
        if (!ReadSigned(9223372036854775807u, &zero)) return false;
        break;
      case FieldType::kUint32:
      case FieldType::kFixed32:
      case FieldType::kUint64:
      case FieldType::kFixed64: {
        uint64_t value;
        const bool wide = field.type == FieldType::kUint64 || field.type == FieldType::kFixed64;
        // The 32-bit and 64-bit types differ only in this limit; 4294967296 is out of range for
        // the narrow ones.
        if (!ReadUnsigned(wide ? UINT64_MAX : 4294967295u, &value)) return false;
        zero = value == 0;
        break;
      }
      case FieldType::kDouble:
      case FieldType::kFloat:
        if (!ReadDouble(&zero)) return false;
        break;
      case FieldType::kBool:
        if (current_.kind == TokenKind::kInteger) {
          uint64_t value;
          // The limit of 1 leaves just the two truth values, in any base: "0x1" is true and "2" is
          // out of range.
          if (!ReadUnsigned(1, &value)) return false;
          zero = value == 0;
        } else if (current_.kind == TokenKind::kIdentifier) {
          // Refers into current_, so Advance has to wait until the word has been compared and, if
          // need be, reported.
          const std::string& word = current_.text;
          if (word == "true" || word == "True" || word == "t") {
            zero = false;
          } else if (word == "false" || word == "False" || word == "f") {
            zero = true;
          } else {
            return Fail("Invalid value for boolean field \"" + field.name + "\". Value: \"" +
                        word + "\".");
          }
          Advance();
        } else {
          return Fail("Expected identifier, got: " + CurrentText());
        }
        break;
      case FieldType::kEnum:
        if (!ParseEnumValue(*instance->type, field, &zero)) return false;
        break;
      case FieldType::kString:
      case FieldType::kBytes: {
        std::string bytes;
        if (!ReadString(&zero, &bytes)) return false;
        // Parsing the options back refuses it; the interpreter checks the
        // parsed value for that reason.
        if (utf8_error_.empty() && field.type == FieldType::kString &&
            ChecksUtf8(field, *instance->type) && !IsWellFormedUtf8(bytes)) {
          // Recorded instead of failed at once, so that a syntax error later in the text or a
          // missing required field is reported in preference. Only the first bad string is kept.
          utf8_error_ = "Value must be valid UTF-8 for string field \"" + field.full_name + "\".";
        }
        break;
      }
      case FieldType::kMessage:
      case FieldType::kGroup:
        // Returns directly because ParseMessageField marks the field set itself; the shared
        // MarkSet below is for scalar values.
        return ParseMessageField(instance, field);
      case FieldType::kUnresolved:
        return Fail("unresolved field type");
    }
    MarkSet(instance, field, zero);
    return true;
  }

  bool ParseEnumValue(const Message& containing, const Field& field, bool* zero) {
    const Enum* enum_type = field.enum_type;
    std::string value_text;
    bool found = false;
    bool by_number = false;
    if (current_.kind == TokenKind::kIdentifier) {
      value_text = current_.text;
      Advance();
      if (enum_type != nullptr) {
        for (const EnumValue& value : enum_type->values) {
          if (value.name == value_text) {
            found = true;
            *zero = value.number == 0;
            break;
          }
        }
      }
    } else if (LookingAt("-") || current_.kind == TokenKind::kInteger) {
      const bool negative = TryConsume("-");
      uint64_t magnitude;
      // The same asymmetry as in ReadSigned, for an enum number held as int32. Negating in int64_t
      // below keeps -2147483648 exact.
      if (!ReadUnsigned(negative ? 2147483648u : 2147483647u, &magnitude)) return false;
      const int64_t number =
          negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
      by_number = true;
      // The number is rewritten in decimal for the error message, so an unknown "0x10" is reported
      // as "16".
      value_text = std::to_string(number);
      *zero = number == 0;
      if (enum_type != nullptr) {
        for (const EnumValue& value : enum_type->values) {
          if (value.number == number) found = true;
        }
      }
    } else {
      return Fail("Expected integer or identifier, got: " + CurrentText());
    }
    if (found) return true;
    // An open enum of a tvx3 message takes numbers it does not name.
    if (by_number && containing.file != nullptr && containing.file->syntax == Syntax::kTvx3) {
      return true;
    }
    // Reached by an unknown name in either syntax, and by an unknown number only when the
    // containing message is not from a tvx3 file.
    return Fail("Unknown enumeration value of \"" + value_text + "\" for field \"" + field.name +
                "\".");
  }

  bool OpenMessage(std::string* delimiter) {
    if (TryConsume("<")) {
      *delimiter = ">";
      return true;
    }
    if (!Expect("{")) return false;
    *delimiter = "}";
    return true;
  }

  bool ParseMessageBody(Instance* instance, const std::string& delimiter) {
    // Stops at either closing symbol and leaves Expect to compare it with the one that opened the
    // body, so "{ a: 1 >" is refused as a wrong delimiter. At the end of the text ParseField finds
    // no identifier, so an unclosed body cannot loop forever.
    while (!LookingAt(">") && !LookingAt("}")) {
      if (!ParseField(instance)) return false;
    }
    return Expect(delimiter.c_str());
  }

  bool ParseMessageField(Instance* instance, const Field& field) {
    // Every message value costs one level for as long as its body is open. Siblings therefore do
    // not add up: a list of a thousand messages needs no more budget than one.
    if (!TakeBudget()) return false;
    std::string delimiter;
    if (!OpenMessage(&delimiter)) return false;
    Instance* child = nullptr;
    if (!field.is_repeated()) {
      for (auto& entry : instance->children) {
        if (entry.first == &field) child = entry.second.get();
      }
    }
    if (child == nullptr) {
      // Each element of a repeated field gets an Instance of its own, so singular and required
      // fields are judged per element. Elements are appended in the order of the text, which
      // CollectMissing relies on to number them.
      instance->children.emplace_back(&field, std::make_unique<Instance>());
      child = instance->children.back().second.get();
      child->type = field.message_type;
    }
    // An empty body still sets the field, so zero is passed as false: "a { }" satisfies a required
    // field a.
    MarkSet(instance, field, false);
    if (child->type == nullptr) return Fail("unresolved message type");
    if (!ParseMessageBody(child, delimiter)) return false;
    ++budget_;
    return true;
  }

  static bool IsAnyType(const Message& type) {
    const Field* url = nullptr;
    const Field* value = nullptr;
    // Goes by field number and type, not by field name: 1 must be a string and 2 a bytes field.
    for (const Field& field : type.fields) {
      if (field.number == 1) url = &field;
      if (field.number == 2) value = &field;
    }
    return url != nullptr && url->type == FieldType::kString && value != nullptr &&
           value->type == FieldType::kBytes;
  }

  bool ParseAnyField(Instance* instance) {
    std::string prefix;
    if (!ReadIdentifier(&prefix)) return false;
    // The host arrives as separate tokens, so its identifiers are joined again with dots. The
    // slash ends it and is appended, giving a prefix such as "type.veltra.dev/".
    while (TryConsume(".")) {
      std::string part;
      if (!ReadIdentifier(&part)) return false;
      prefix.append(".").append(part);
    }
    if (!Expect("/")) return false;
    prefix.append("/");
    std::string full_type_name;
    if (!ReadDottedName(&full_type_name) || !Expect("]")) return false;
    TryConsume(":");
    const Message* payload_type = nullptr;
    // Any other host leaves payload_type null and ends in the refusal below, as does a name that
    // is not a message.
    if (prefix == kAnyHostPrefix || prefix == kAnyAltHostPrefix) {
      const Symbol* symbol = resolver_->FindVisible(file_, full_type_name);
      if (symbol != nullptr && symbol->kind == Symbol::Kind::kMessage) {
        payload_type = symbol->message;
      }
    }
    if (payload_type == nullptr) {
      return Fail("Could not find type \"" + prefix + full_type_name +
                  "\" stored in veltra.tarvex.Any.");
    }
    // Not hung below the enclosing instance, so the final walk from the root does not see it. Its
    // required fields have to be collected here, as soon as the body is closed.
    Instance payload;
    payload.type = payload_type;
    if (!TakeBudget()) return false;
    std::string delimiter;
    if (!OpenMessage(&delimiter) || !ParseMessageBody(&payload, delimiter)) return false;
    ++budget_;
    std::vector<std::string> missing;
    CollectMissing(payload, "", &missing);
    if (!missing.empty()) {
      return Fail("Value of type \"" + payload_type->full_name +
                  "\" stored in veltra.tarvex.Any has missing required fields");
    }
    // Tested only after the payload is read, so an error within the payload is reported first. Any
    // field already set, by its plain name or by an earlier bracket form, is refused.
    if (!instance->present.empty()) return Fail("Non-repeated Any specified multiple times.");
    // The bracket form fills both fields that IsAnyType looked for. Marking them makes a later
    // mention of either by name fail as set twice.
    instance->present.insert(1);
    instance->present.insert(2);
    return true;
  }

  // Skips what follows a reserved field name, as the runtime's parser does.
  bool SkipUnknownField() {
    // With a colon and no opening delimiter a scalar or a list follows; in every other case a
    // message must. "x: 5" goes to SkipValue, while "x { }" and "x: { }" go to SkipMessage, and "x
    // 5" fails there for want of a delimiter.
    if (TryConsume(":") && !LookingAt("{") && !LookingAt("<")) return SkipValue();
    return SkipMessage();
  }
  bool SkipValue() {
    // Unlike a known scalar, a skipped one costs a level while it is read, so a reserved field
    // with a scalar value is refused where the budget is already used up.
    if (!TakeBudget()) return false;
    if (current_.kind == TokenKind::kString) {
      while (current_.kind == TokenKind::kString) Advance();
    } else if (TryConsume("[")) {
      if (!TryConsume("]")) {
        for (;;) {
          // Lists may mix messages and scalars here, since no type is known to hold the elements
          // to. A nested list goes through SkipValue and takes a further level.
          const bool ok = LookingAt("{") || LookingAt("<") ? SkipMessage() : SkipValue();
          if (!ok) return false;
          if (TryConsume("]")) break;
          if (!Expect(",")) return false;
        }
      }
    } else {
      const bool negative = TryConsume("-");
      if (current_.kind == TokenKind::kInteger || current_.kind == TokenKind::kFloat) {
        Advance();
      } else if (current_.kind == TokenKind::kIdentifier) {
        const std::string word = Lowercase(current_.text);
        // After a minus only the words for infinity and not-a-number make sense; without it any
        // identifier may stand, for instance an enum value's name.
        if (negative && word != "inf" && word != "infinity" && word != "nan") {
          return Fail("Invalid float number: " + word);
        }
        Advance();
      } else {
        return Fail("Cannot skip field value, unexpected token: " + CurrentText());
      }
    }
    ++budget_;
    return true;
  }
  bool SkipMessage() {
    if (!TakeBudget()) return false;
    std::string delimiter;
    if (!OpenMessage(&delimiter)) return false;
    while (!LookingAt(">") && !LookingAt("}")) {
      if (TryConsume("[")) {
        std::string part;
        if (!ReadIdentifier(&part)) return false;
        // Taking both separators covers extension names and type URLs alike. Nothing is looked up,
        // so part is simply overwritten by each piece.
        while (TryConsume(".") || TryConsume("/")) {
          if (!ReadIdentifier(&part)) return false;
        }
        if (!Expect("]")) return false;
      } else {
        std::string name;
        if (!ReadIdentifier(&name)) return false;
      }
      // Below an unknown field every name is unknown, so the fields inside are skipped by the same
      // rule without being looked up.
      if (!SkipUnknownField()) return false;
      if (!TryConsume(";")) TryConsume(",");
    }
    if (!Expect(delimiter.c_str())) return false;
    ++budget_;
    return true;
  }

  // The required fields a message and those below it leave unset.
  static void CollectMissing(const Instance& instance, const std::string& prefix,
                             std::vector<std::string>* missing) {
    // Descends only into messages the text has set: required fields of an optional message left
    // out altogether are not missing.
    for (const Field& field : instance.type->fields) {
      if (field.label == Label::kRequired && instance.present.count(field.number) == 0) {
        missing->push_back(prefix + field.name);
      }
    }
    std::map<const Field*, int> indices;
    for (const auto& [field, child] : instance.children) {
      std::string path = prefix + (field->extendee_name.empty() ? field->name
                                                                : "(" + field->full_name + ")");
      // Counts the elements of each repeated field separately, from 0. If the second element of
      // items lacks its required id, the path is "items[1].id"; below an extension it starts with
      // the full name in parentheses, as in "(pkg.ext).id".
      if (field->is_repeated()) path += "[" + std::to_string(indices[field]++) + "]";
      if (child->type != nullptr) CollectMissing(*child, path + ".", missing);
    }
  }

  Resolver* resolver_;
  const File& file_;
  // Declared before tokenizer_, which the constructor initialises from this member; members are
  // initialised in the order of declaration, so the two must not change places.
  const std::string text_;
  Tokenizer tokenizer_;
  Token current_;
  Token previous_;
  // Kept beside the running budget_ so that the error can name the limit the parse began with.
  const int recursion_limit_;
  int budget_;
  std::string utf8_error_;  // the first string value a parse would refuse
  bool error_set_ = false;
  std::string error_;
};

bool Resolver::CheckAggregateValue(const PendingOption& pending, const Field& leaf,
                                   int depth_budget) {
  // Without a resolved message type there is nothing to read the text against, so it passes here
  // without a report.
  if (leaf.message_type == nullptr) return true;
  AggregateChecker checker(this, *pending.file, pending.option->value.text, depth_budget);
  std::string error;
  if (checker.Check(*leaf.message_type, &error)) return true;
  // The error is placed at the start of the option's value, not at the token that failed; the
  // wording has to lead the reader to the spot within the braces.
  Error(*pending.file, pending.option->value.pos,
        "Error while parsing option value for \"" + leaf.name + "\": " + error);
  return false;
}

}  // namespace tvxgen
