/*
 * Turns the text of one schema file into a File tree and records, next to each element, where it
 * stands in the text and which comments belong to it. ParseSchema first splits the text into
 * tokens, then runs one Parser over them: a recursive descent in which each statement's method
 * takes its tokens in order and appends straight to the File it was given. Every method shares one
 * token index, the end of the last token taken and the growing list of locations, so the order of
 * Take, BeginLocation, EndLocation and the Attach calls decides what a location covers. The first
 * error is thrown as a SyntaxError, which ends the parse and discards the tree.
 */
#include "tools/tvxgen/parser.h"

#include <cctype>
#include <limits>
#include <utility>
#include <vector>

#include "tools/tvxgen/options.h"
#include "tools/tvxgen/schema_lexer.h"
#include "veltra/tarvex/name_forms.h"

namespace tvxgen {

namespace {

// Message bodies nest no deeper than this; deeper input is refused instead of
// exhausting the stack.
constexpr int kMaxNesting = 64;

// The refusal of a type nested past kMaxNesting, naming the limit.
std::string TooDeep() {
  // Depth counts from 0 at file level and is refused once it reaches kMaxNesting, so depths 0 to
  // 63 pass, which makes the 64 levels named here.
  return "message types nest too deeply (at most " + std::to_string(kMaxNesting) + " levels)";
}

// "<owner>: number <digits> does not fit in 32 bits (at most 2147483647)":
// a number a description cannot hold, with the bound it passed.
std::string NumberBeyond32Bits(const std::string& owner, const std::string& digits,
                               bool negative) {
  // `negative` only picks which bound is named; `digits` is shown as the caller gives it, so a
  // number too long even for 64 bits can be quoted as written.
  return owner + ": number " + digits + " does not fit in 32 bits (" +
         (negative ? "at least -2147483648" : "at most 2147483647") + ")";
}

// Field numbers of the descriptor schema that source-location paths use.
namespace path_tag {
// A path alternates these tags with list indexes: {4, 0, 2, 1} is the second field (kMessageField,
// index 1) of the file's first message (kFileMessage, index 0), and {4, 0, 2, 1, 3} is that
// field's number. A path that ends in a list's tag without an index stands for a statement about
// the list itself, such as a whole extend block.
constexpr int32_t kFilePackage = 2, kFileDependency = 3, kFileMessage = 4, kFileEnum = 5,
                  kFileService = 6, kFileExtension = 7, kFileOptions = 8, kFileSyntax = 12;
constexpr int32_t kMessageName = 1, kMessageField = 2, kMessageNested = 3, kMessageEnum = 4,
                  kMessageExtensionRange = 5, kMessageExtension = 6, kMessageOptions = 7,
                  kMessageOneof = 8, kMessageReservedRange = 9, kMessageReservedName = 10;
constexpr int32_t kFieldName = 1, kFieldNumber = 3, kFieldLabel = 4, kFieldType = 5,
                  kFieldTypeName = 6, kFieldDefault = 7, kFieldOptions = 8, kFieldJsonName = 10;
constexpr int32_t kEnumName = 1, kEnumValue = 2, kEnumOptions = 3, kEnumReservedRange = 4,
                  kEnumReservedName = 5;
constexpr int32_t kEnumValueName = 1, kEnumValueNumber = 2, kEnumValueOptions = 3;
constexpr int32_t kOneofName = 1, kOneofOptions = 2;
constexpr int32_t kExtensionRangeOptions = 3;
constexpr int32_t kServiceName = 1, kServiceMethod = 2, kServiceOptions = 3;
constexpr int32_t kMethodName = 1, kMethodInputType = 2, kMethodOutputType = 3,
                  kMethodOptions = 4, kMethodClientStreaming = 5, kMethodServerStreaming = 6;
// Used under the options of any element, followed by the index CountUninterpreted gives.
constexpr int32_t kUninterpretedOption = 999;
}  // namespace path_tag

using Path = std::vector<int32_t>;

// Takes the path by value, so the caller's own path stays as it was and can be extended again for
// the next child.
Path Append(Path path, std::initializer_list<int32_t> more) {
  path.insert(path.end(), more);
  return path;
}

// Settings of `options` passed on uninterpreted (not plain): the index of
// the next one. Every setting of the list was made by ParseOptionAssignment,
// which keeps the running count.
int32_t CountUninterpreted(const std::vector<OptionSetting>& options) {
  // Only the last setting is read, since each one carries the count up to and including itself. A
  // list whose settings were appended without that count would give a later setting an index
  // already in use.
  return options.empty() ? 0 : options.back().not_plain_through;
}

// Thrown inside the parser to unwind to ParseSchema after the first error.
struct SyntaxError {
  // Where the diagnostic points; ParseSchema passes it on unchanged.
  SourcePos pos;
  std::string message;
};

// Reads one token list once, from front to back; there is no way to step back, so every choice
// between statements is made by looking ahead before anything is taken.
class Parser {
 public:
  // The token list must not be empty and must end in a kEnd token: Peek falls back on the last
  // token, and ParseFile stops only at kEnd. `file` is filled in place and has to outlive the
  // parser.
  Parser(std::string_view text, std::vector<Token> tokens, File* file)
      : text_(text), tokens_(std::move(tokens)), file_(file) {}

  void ParseFile();

 private:
  // Token access.
  const Token& Peek(size_t ahead = 0) const {
    // Looking past the end gives the last token again, so a test such as LookingAt("{", 2) near
    // the end of the file needs no bounds check of its own.
    size_t i = index_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  Token Take() {
    // A copy, so the caller may keep it while parsing goes on. The index stops at the last token,
    // which can be taken repeatedly without running off the list; loops over a body therefore have
    // to test for kEnd themselves or they would not end.
    Token t = Peek();
    last_end_ = t.end;
    if (index_ + 1 < tokens_.size()) ++index_;
    return t;
  }
  bool LookingAt(std::string_view text, size_t ahead = 0) const {
    // Strings, numbers and aggregates never match, so a quoted "message" is not mistaken for the
    // keyword. Keywords are plain identifiers to the lexer, which is why they can also serve as
    // names where a method calls ExpectIdentifier.
    const Token& t = Peek(ahead);
    return (t.kind == TokenKind::kSymbol || t.kind == TokenKind::kIdentifier) && t.text == text;
  }
  bool TryTake(std::string_view text) {
    if (!LookingAt(text)) return false;
    Take();
    return true;
  }
  [[noreturn]] void Fail(SourcePos pos, std::string message) {
    // Nothing is cleaned up on the way out: whatever half-built elements the File holds go with it
    // when ParseSchema returns null.
    throw SyntaxError{pos, std::move(message)};
  }
  [[noreturn]] void FailHere(const std::string& expected) {
    // The token is looked at and not taken, so the error stands at the token that did not fit.
    // `message {` gives: expected message name, found "{".
    const Token& t = Peek();
    std::string found;
    switch (t.kind) {
      case TokenKind::kEnd: found = "end of file"; break;
      case TokenKind::kString: found = "a string"; break;
      default: found = "\"" + t.text + "\"";
    }
    Fail(t.pos, "expected " + expected + ", found " + found);
  }
  void Expect(std::string_view text) {
    if (!TryTake(text)) FailHere("\"" + std::string(text) + "\"");
  }
  std::string ExpectIdentifier(const std::string& what) {
    if (Peek().kind != TokenKind::kIdentifier) FailHere(what);
    return Take().text;
  }
  std::string ExpectString(const std::string& what) {
    if (Peek().kind != TokenKind::kString) FailHere(what);
    // Adjacent strings are joined as in C, so "ab" "cd" is the one value abcd. Every string in the
    // grammar that is read through here gets this, import paths and reserved names included.
    std::string value = Take().text;
    while (Peek().kind == TokenKind::kString) value += Take().text;
    return value;
  }
  // `what` names the token expected; `owner` the element whose number it is
  // (field "a"), named when the number does not fit in 64 bits.
  int64_t ExpectInteger(const std::string& what, bool allow_negative, const std::string& owner);
  // a.b.c, with an optional leading dot when `allow_leading_dot`.
  std::string ParseDottedName(bool allow_leading_dot, const std::string& what);
  // Reads one value with its sign and keeps its text unconverted; what the option or field makes
  // of it is decided later.
  Constant ParseConstant();
  // The text between braces, which the caller has not taken yet.
  void ParseOptionName(OptionSetting* option);
  // `name = value` after "option" (or inside brackets), with its location
  // under `options_path`; `existing` are the element's earlier settings.
  OptionSetting ParseOptionAssignment(const Path& options_path, OptionScope scope,
                                      const std::vector<OptionSetting>& existing);

  // Source locations. A location starts at the next token and ends after
  // the last token taken; comments come from the tokens around it.
  size_t BeginLocation(Path path);
  // To be called once for each location, right after the element's last token is taken: the end
  // comes from last_end_, and a second call would add more numbers to the span.
  void EndLocation(size_t index);
  // Leading and detached comments of the token at `token_index`.
  void AttachLeading(size_t location, size_t token_index);
  // The comment trailing the last token taken.
  void AttachTrailing(size_t location);
  // Takes the next token with a location of its own.
  Token TakeWithLocation(Path path) {
    // The location is referred to by index, not by reference, because the list of locations may
    // move as it grows.
    const size_t location = BeginLocation(std::move(path));
    Token token = Take();
    EndLocation(location);
    return token;
  }
  // The whole-statement location of an element, with its comments, around
  // `parse`; the statement ends with the last token `parse` takes.
  template <typename Parse>
  void Statement(Path path, Parse parse) {
    // Kept before `parse` moves the index, since the leading comments hang on the statement's
    // first token. The trailing comment is looked up after `parse`, when the next token is the one
    // that follows the statement. Elements with a body do not use this: they attach their comments
    // at the opening brace.
    const size_t token_index = index_;
    const size_t location = BeginLocation(std::move(path));
    parse();
    EndLocation(location);
    AttachLeading(location, token_index);
    AttachTrailing(location);
  }

  // Statements.
  void ParseSyntax();
  void ParseImport();
  void ParseFileOption();
  // `path` is the new type's location path.
  void ParseMessage(Message* parent, std::vector<std::unique_ptr<Message>>* siblings,
                    const Path& path, int depth);
  // Reads up to and including the closing brace; the caller has taken the opening one. Messages
  // and groups share it.
  void ParseMessageBody(Message* message, const Path& path, int depth);
  void ParseEnum(const Message* parent, std::vector<std::unique_ptr<Enum>>* siblings,
                 const Path& path);
  // `extensions_path`: the path of the extension list (file 7, message 6);
  // `group_home_path`: that of the list group types join.
  void ParseExtend(Message* scope, std::vector<Field>* extensions, const Path& extensions_path,
                   const Path& group_home_path, int depth);
  void ParseOneof(Message* message, const Path& path, int depth);
  // service Name { option ...; rpc ... }
  void ParseService(const Path& path);
  // rpc Name (stream? Request) returns (stream? Response) ; or { option ...; }
  void ParseMethod(Service* service, const Path& path);
  // The bracketed options after an extensions statement's ranges, those
  // from index `first_range` on.
  void ParseExtensionRangeOptions(Message* message, const Path& ranges_path,
                                  size_t first_range);
  // `option name = value;` into `options` at `options_path`.
  void ParseOptionStatement(const Path& options_path, OptionScope scope,
                            std::vector<OptionSetting>* options);
  // `path` is the message's own; the tag of the range list is added inside.
  void ParseExtensions(Message* message, const Path& path);
  // `owner`: the quoted name of the message or enum.
  void ParseReserved(std::vector<NumberRange>* ranges, std::vector<std::string>* names,
                     int64_t max_value, const Path& ranges_path, const Path& names_path,
                     const std::string& owner);
  // One field or group at `path`. `label_mode`: fields of a oneof take no
  // label.
  enum class LabelMode { kNormal, kOneof };
  Field ParseField(Message* scope, std::vector<std::unique_ptr<Message>>* group_home,
                   const Path& group_home_path, LabelMode label_mode, const Path& path,
                   int depth);
  // `path` is the field's own; the next token must be the opening bracket.
  void ParseFieldOptions(Field* field, const Path& path);
  // map<key, value> name = number [options]; at `path`, read as the runtime
  // reads a map field: a repeated field of a nested entry type, appended to
  // the types of `message` as the statement stands.
  void ParseMapField(Message* message, const Path& path, int depth);
  // `name` and `number` are those of the member within the entry type; `what` is what an error
  // says was expected.
  Field ParseMapMember(const char* name, int32_t number, const std::string& what);

  std::string_view text_;
  // Not changed after construction, so a reference from Peek stays good after the token is taken.
  std::vector<Token> tokens_;
  // The next token to take; it never passes the last one.
  size_t index_ = 0;
  // The end of the last token taken, from which EndLocation closes a span. ParseFile also reads it
  // to learn whether anything was taken at all.
  SourcePos last_end_;
  // Not owned; ParseSchema holds it.
  File* file_;
};

size_t Parser::BeginLocation(Path path) {
  SourceLocation location;
  location.path = std::move(path);
  const SourcePos start = Peek().pos;
  location.span = {start.line - 1, start.column - 1};
  file_->locations.push_back(std::move(location));
  return file_->locations.size() - 1;
}

void Parser::EndLocation(size_t index) {
  std::vector<int32_t>& span = file_->locations[index].span;
  if (last_end_.line - 1 != span[0]) span.push_back(last_end_.line - 1);
  span.push_back(last_end_.column - 1);
}

void Parser::AttachLeading(size_t location, size_t token_index) {
  // `token_index` must be that of the element's first token, saved before the element was parsed;
  // by now index_ is well past it.
  const Token& token = tokens_[token_index];
  SourceLocation& target = file_->locations[location];
  target.has_leading = !token.leading.empty();
  target.leading = token.leading;
  target.detached = token.detached;
}

void Parser::AttachTrailing(size_t location) {
  // A trailing comment is stored on the token that follows it, so this has to run just after the
  // `;` or `{` the comment trails and before another token is taken. Called later, it would pick
  // up the comment of some other token.
  const Token& next = Peek();
  SourceLocation& target = file_->locations[location];
  target.has_trailing = !next.trailing_of_previous.empty();
  target.trailing = next.trailing_of_previous;
}

// Reads an optional minus and then decimal, octal or hexadecimal digits: 0x1F gives 1*16+15 = 31
// and 017 gives 1*8+7 = 15, while a lone 0 stays decimal. Only numbers too large for int64_t are
// refused here; a caller that needs 32 bits compares the result itself, as ParseEnum and
// ParseMapField do.
int64_t Parser::ExpectInteger(const std::string& what, bool allow_negative,
                              const std::string& owner) {
  bool negative = false;
  if (allow_negative && LookingAt("-")) {
    Take();
    negative = true;
  }
  if (Peek().kind != TokenKind::kInteger) FailHere(what);
  Token t = Take();
  uint64_t value = 0;
  int base = 10;
  size_t i = 0;
  if (t.text.size() > 1 && t.text[0] == '0' && (t.text[1] == 'x' || t.text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (t.text.size() > 1 && t.text[0] == '0') {
    base = 8;
    i = 1;
  }
  const uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < t.text.size(); ++i) {
    int digit = std::isdigit(static_cast<unsigned char>(t.text[i]))
                    ? t.text[i] - '0'
                    : std::tolower(static_cast<unsigned char>(t.text[i])) - 'a' + 10;
    // Tested before multiplying, so the value never wraps. In base 10 the largest prefix is
    // 922337203685477580: a next digit of 7 is accepted, because (limit-7)/10 is that same prefix,
    // and 8 is refused, because (limit-8)/10 is one less.
    if (value > (kLimit - digit) / base) {
      Fail(t.pos, NumberBeyond32Bits(owner, (negative ? "-" : "") + t.text, negative));
    }
    value = value * base + digit;
  }
  // The magnitude is at most the int64_t maximum, so neither the cast nor the negation can
  // overflow.
  int64_t signed_value = static_cast<int64_t>(value);
  return negative ? -signed_value : signed_value;
}

// Rebuilds the name from its tokens, dots included, and keeps a leading dot so that whoever
// resolves the name can still see it was written. A dot with no identifier after it is an error.
std::string Parser::ParseDottedName(bool allow_leading_dot, const std::string& what) {
  std::string name;
  if (allow_leading_dot && LookingAt(".")) {
    Take();
    name = ".";
  }
  name += ExpectIdentifier(what);
  while (LookingAt(".")) {
    Take();
    name += ".";
    name += ExpectIdentifier("identifier after \".\"");
  }
  return name;
}

Constant Parser::ParseConstant() {
  Constant c;
  c.pos = Peek().pos;
  // Handled before the sign, so a sign in front of an aggregate falls through to the "constant"
  // error below.
  if (Peek().kind == TokenKind::kAggregate) {
    c.kind = Constant::Kind::kAggregate;
    // Read before Take, after which Peek would already be at the next token.
    c.text_pos = Peek().text_pos;
    c.text = Take().text;
    return c;
  }
  // A plus sign is dropped and leaves no trace. A minus sign is kept as a flag beside the text,
  // for identifiers too, so -inf becomes the identifier inf with `negative` set; only a string
  // refuses it.
  if (LookingAt("-")) {
    Take();
    c.negative = true;
  } else if (LookingAt("+")) {
    Take();
  }
  const Token& t = Peek();
  switch (t.kind) {
    case TokenKind::kIdentifier:
      c.kind = Constant::Kind::kIdentifier;
      c.text = Take().text;
      break;
    case TokenKind::kInteger:
      c.kind = Constant::Kind::kInteger;
      c.text = Take().text;
      break;
    case TokenKind::kFloat:
      c.kind = Constant::Kind::kFloat;
      c.text = Take().text;
      break;
    case TokenKind::kString:
      if (c.negative) FailHere("number after \"-\"");
      c.kind = Constant::Kind::kString;
      c.text = ExpectString("string");
      break;
    default:
      FailHere("constant");
  }
  return c;
}

// Fills the parts and the joined name side by side. `(a.b).c` gives the parts a.b (an extension)
// and c, and the name "(a.b).c". The parentheses stay in the name, so an extension called default
// is "(default)" and is not confused with the built-in default.
void Parser::ParseOptionName(OptionSetting* option) {
  do {
    OptionNamePart part;
    if (TryTake("(")) {
      part.is_extension = true;
      part.text = ParseDottedName(/*allow_leading_dot=*/true, "option name");
      Expect(")");
      option->name += "(" + part.text + ")";
    } else {
      part.text = ExpectIdentifier("option name");
      option->name += part.text;
    }
    option->name_parts.push_back(std::move(part));
  } while (TryTake(".") && (option->name += ".", true));
}

OptionSetting Parser::ParseOptionAssignment(const Path& options_path, OptionScope scope,
                                            const std::vector<OptionSetting>& existing) {
  OptionSetting option;
  option.pos = Peek().pos;
  // The path depends on the option's name, which is not read yet, so it starts empty and is filled
  // in below. Neither the name nor the value adds a location, so this one is still the last in the
  // list when an unknown option drops it again.
  const size_t location = BeginLocation({});
  ParseOptionName(&option);
  Expect("=");
  option.value = ParseConstant();
  EndLocation(location);
  // A reference into the list of locations: nothing may be added to the list while it is in use.
  Path& path = file_->locations[location].path;
  path = options_path;
  // With one plain and two uninterpreted settings before it, the count is 2, so a further
  // uninterpreted one gets a path ending in {999, 2} and carries a count of 3.
  const int32_t not_plain_before = CountUninterpreted(existing);
  option.not_plain_through = not_plain_before + (option.IsPlain() ? 0 : 1);
  if (!option.IsPlain()) {
    path.push_back(path_tag::kUninterpretedOption);
    path.push_back(not_plain_before);
  } else if (const OptionSpec* spec = FindOption(scope, option.name)) {
    path.push_back(spec->number);
  } else if (scope == OptionScope::kField && option.name == "default") {
    // A default is a property of the field, not of its options, so the tag of the options is
    // replaced and not extended: {4, 0, 2, 1, 8} becomes {4, 0, 2, 1, 7}. json_name is treated the
    // same way.
    path.back() = path_tag::kFieldDefault;
  } else if (scope == OptionScope::kField && option.name == "json_name") {
    path.back() = path_tag::kFieldJsonName;
  } else {
    // Refused later as an unknown option.
    file_->locations.pop_back();
  }
  return option;
}

void Parser::ParseFile() {
  // The file's own location has an empty path and comes first in the list; it is closed after the
  // last statement.
  const size_t file_location = BeginLocation({});
  // The syntax has to be known before any field is read, since ParseField decides by it whether a
  // label is required. Even a stray semicolon in front makes a later syntax statement an error.
  if (LookingAt("syntax")) Statement({path_tag::kFileSyntax}, [&] { ParseSyntax(); });
  bool package_seen = false;
  while (Peek().kind != TokenKind::kEnd) {
    if (TryTake(";")) continue;
    if (LookingAt("syntax")) Fail(Peek().pos, "syntax must be the first statement of the file");
    if (LookingAt("package")) {
      Statement({path_tag::kFilePackage}, [&] {
        SourcePos pos = Take().pos;
        // Thrown at the second statement's keyword; the first package stays the one recorded until
        // the tree is dropped.
        if (package_seen) Fail(pos, "multiple package statements");
        package_seen = true;
        file_->package_pos = pos;
        file_->package = ParseDottedName(false, "package name");
        Expect(";");
      });
    } else if (LookingAt("import")) {
      // The index is the list's size before the import is appended, which is the place it will
      // take. The same rule gives the index of every other element.
      Statement({path_tag::kFileDependency, static_cast<int32_t>(file_->imports.size())},
                [&] { ParseImport(); });
    } else if (LookingAt("option")) {
      // A file option gets two locations: this one for the whole statement with its comments, and
      // one from ParseOptionAssignment for the setting itself.
      Statement({path_tag::kFileOptions}, [&] { ParseFileOption(); });
    } else if (LookingAt("message")) {
      const Path path{path_tag::kFileMessage, static_cast<int32_t>(file_->messages.size())};
      ParseMessage(nullptr, &file_->messages, path, 0);
    } else if (LookingAt("enum")) {
      const Path path{path_tag::kFileEnum, static_cast<int32_t>(file_->enums.size())};
      ParseEnum(nullptr, &file_->enums, path);
    } else if (LookingAt("extend")) {
      // The paths of the lists, without an index: ParseExtend adds one for each extension, and
      // ParseField one for each group type.
      ParseExtend(nullptr, &file_->extensions, {path_tag::kFileExtension},
                  {path_tag::kFileMessage}, 0);
    } else if (LookingAt("service")) {
      ParseService({path_tag::kFileService, static_cast<int32_t>(file_->services.size())});
    } else {
      FailHere("top-level statement");
    }
  }
  // The second test catches a file of bare semicolons, which takes tokens but adds no location.
  // The end is that of the last token taken, as kEnd is never taken here.
  if (file_->locations.size() > file_location + 1 || last_end_.line > 0) {
    EndLocation(file_location);
  } else {
    // Nothing was taken, so there is no end to record; a third number still gives the span its
    // usual shape of at least three.
    file_->locations[file_location].span.push_back(0);
  }
}

void Parser::ParseSyntax() {
  Take();
  Expect("=");
  // Kept before the string is taken, so that an unknown syntax is reported at the string and not
  // at the semicolon after it.
  SourcePos pos = Peek().pos;
  std::string value = ExpectString("syntax name in quotes");
  if (value == "tvx2") {
    file_->syntax = Syntax::kTvx2;
  } else if (value == "tvx3") {
    file_->syntax = Syntax::kTvx3;
  } else {
    Fail(pos, "unknown syntax \"" + value + "\" (expected \"tvx2\" or \"tvx3\")");
  }
  // Tells a written tvx2 from the default; without it ParseSchema would warn about a file that
  // does name its syntax.
  file_->syntax_written = true;
  Expect(";");
}

// Takes at most one of public and weak: with both, the second is reported where the file name was
// expected.
void Parser::ParseImport() {
  Import import;
  import.pos = Take().pos;
  if (TryTake("public")) {
    import.is_public = true;
  } else if (TryTake("weak")) {
    import.is_weak = true;
  }
  import.path = ExpectString("file name in quotes");
  Expect(";");
  file_->imports.push_back(std::move(import));
}

void Parser::ParseFileOption() {
  const SourcePos pos = Take().pos;
  OptionSetting option =
      ParseOptionAssignment({path_tag::kFileOptions}, OptionScope::kFile, file_->options);
  // Moves the position from the option's name to the keyword that opens the statement. Options in
  // brackets have no keyword and keep the position of their name.
  option.pos = pos;
  Expect(";");
  file_->options.push_back(std::move(option));
}

void Parser::ParseOptionStatement(const Path& options_path, OptionScope scope,
                                  std::vector<OptionSetting>* options) {
  // The location made here and the one ParseOptionAssignment makes start from the same path; only
  // the latter gets the option's number added. The comments go on this one.
  Statement(options_path, [&] {
    const SourcePos pos = Take().pos;
    OptionSetting option = ParseOptionAssignment(options_path, scope, *options);
    option.pos = pos;
    Expect(";");
    options->push_back(std::move(option));
  });
}

void Parser::ParseService(const Path& path) {
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  Service service;
  service.pos = Take().pos;
  if (Peek().kind != TokenKind::kIdentifier) FailHere("service name");
  service.name = TakeWithLocation(Append(path, {path_tag::kServiceName})).text;
  Expect("{");
  // Attached at the opening brace, so the trailing comment is the one after `{` and not one after
  // the closing brace. Reading the body first would lose it.
  AttachLeading(location, token_index);
  AttachTrailing(location);
  while (!TryTake("}")) {
    // Take does not move past the end of the file, so an unclosed body is caught here, and the
    // message names the missing brace.
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option")) {
      ParseOptionStatement(Append(path, {path_tag::kServiceOptions}), OptionScope::kService,
                           &service.options);
    } else if (LookingAt("rpc")) {
      ParseMethod(&service, Append(path, {path_tag::kServiceMethod,
                                          static_cast<int32_t>(service.methods.size())}));
    } else {
      FailHere("\"rpc\", \"option\" or \"}\"");
    }
  }
  EndLocation(location);
  // Appended only once complete. The path taken at the start still holds, because services do not
  // nest and none can join the list in between.
  file_->services.push_back(std::move(service));
}

void Parser::ParseMethod(Service* service, const Path& path) {
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  Method method;
  method.pos = Take().pos;
  if (Peek().kind != TokenKind::kIdentifier) FailHere("method name");
  method.name = TakeWithLocation(Append(path, {path_tag::kMethodName})).text;
  // One side of the call: "(" ["stream"] Type ")". The word stream is the
  // keyword unless ")" follows it: then it names a type.
  auto side = [&](bool* streaming, std::string* type_name, SourcePos* type_pos,
                  int32_t streaming_tag, int32_t type_tag) {
    Expect("(");
    if (LookingAt("stream") && !LookingAt(")", 1)) {
      TakeWithLocation(Append(path, {streaming_tag}));
      *streaming = true;
    }
    *type_pos = Peek().pos;
    // Begun after the word stream is taken and ended before the closing parenthesis, so the
    // location covers the type name alone.
    const size_t type_location = BeginLocation(Append(path, {type_tag}));
    *type_name = ParseDottedName(true, "message type");
    EndLocation(type_location);
    Expect(")");
  };
  side(&method.client_streaming, &method.input_type_name, &method.input_pos,
       path_tag::kMethodClientStreaming, path_tag::kMethodInputType);
  Expect("returns");
  side(&method.server_streaming, &method.output_type_name, &method.output_pos,
       path_tag::kMethodServerStreaming, path_tag::kMethodOutputType);
  if (TryTake("{")) {
    while (!TryTake("}")) {
      if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
      if (TryTake(";")) continue;
      if (!LookingAt("option")) FailHere("\"option\" or \"}\"");
      ParseOptionStatement(Append(path, {path_tag::kMethodOptions}), OptionScope::kMethod,
                           &method.options);
    }
    // A semicolon after the closing brace is optional. Taking it here, and not as an empty
    // statement of the service, puts it inside the method's span and lets a comment that follows
    // it count as the method's trailing comment.
    TryTake(";");
  } else {
    Expect(";");
  }
  // Unlike a service or message, a method attaches its trailing comment after the whole statement,
  // body included.
  AttachTrailing(location);
  EndLocation(location);
  AttachLeading(location, token_index);
  service->methods.push_back(std::move(method));
}

void Parser::ParseMessage(Message* parent, std::vector<std::unique_ptr<Message>>* siblings,
                          const Path& path, int depth) {
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  SourcePos pos = Take().pos;
  // Checked before the body is entered, so the recursion through ParseMessageBody stops at the
  // limit and not when the stack runs out.
  if (depth >= kMaxNesting) Fail(pos, TooDeep());
  auto message = std::make_unique<Message>();
  message->pos = pos;
  message->parent = parent;
  message->file = file_;
  if (Peek().kind != TokenKind::kIdentifier) FailHere("message name");
  message->name = TakeWithLocation(Append(path, {path_tag::kMessageName})).text;
  // The list owns the message from the next line on. The message stays at its address on the heap
  // however the list of pointers grows, so this pointer and the `parent` pointers set from it
  // remain good.
  Message* raw = message.get();
  siblings->push_back(std::move(message));
  Expect("{");
  AttachLeading(location, token_index);
  AttachTrailing(location);
  ParseMessageBody(raw, path, depth);
  EndLocation(location);
}

void Parser::ParseMessageBody(Message* message, const Path& path, int depth) {
  // Keywords double as type names in fields, so most statements are recognised by their shape and
  // not by the first word alone: `message Foo {` opens a type, while `message foo = 1;` falls
  // through to ParseField as a field of type message. The word option is the exception and always
  // starts an option.
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option")) {
      Statement(Append(path, {path_tag::kMessageOptions}), [&] {
        const SourcePos pos = Take().pos;
        OptionSetting option = ParseOptionAssignment(Append(path, {path_tag::kMessageOptions}),
                                                     OptionScope::kMessage, message->options);
        option.pos = pos;
        Expect(";");
        message->options.push_back(std::move(option));
      });
    } else if (LookingAt("message") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseMessage(message, &message->nested,
                   Append(path, {path_tag::kMessageNested,
                                 static_cast<int32_t>(message->nested.size())}),
                   depth + 1);
    } else if (LookingAt("enum") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseEnum(message, &message->enums,
                Append(path, {path_tag::kMessageEnum, static_cast<int32_t>(message->enums.size())}));
    } else if (LookingAt("extend") && !LookingAt("=", 2)) {
      // The test for "=" two tokens on lets `extend foo = 1;` be a field whose type is called
      // extend. Group types declared inside the block join this message's nested types, hence the
      // second path.
      ParseExtend(message, &message->extensions, Append(path, {path_tag::kMessageExtension}),
                  Append(path, {path_tag::kMessageNested}), depth);
    } else if (LookingAt("extensions") && Peek(1).kind == TokenKind::kInteger) {
      ParseExtensions(message, path);
    } else if (LookingAt("reserved") && (Peek(1).kind == TokenKind::kInteger ||
                                         Peek(1).kind == TokenKind::kString)) {
      Take();
      // Starts at the first number or string, the keyword having been taken. Passing
      // kMaxFieldNumber does two things: it is what "max" stands for, and it makes ParseReserved
      // refuse negative numbers.
      ParseReserved(&message->reserved_ranges, &message->reserved_names, kMaxFieldNumber,
                    Append(path, {path_tag::kMessageReservedRange}),
                    Append(path, {path_tag::kMessageReservedName}),
                    "reserved range of \"" + message->name + "\"");
    } else if (LookingAt("oneof") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseOneof(message, path, depth);
    } else if (LookingAt("map") && LookingAt("<", 1)) {
      ParseMapField(message,
                    Append(path, {path_tag::kMessageField,
                                  static_cast<int32_t>(message->fields.size())}),
                    depth);
    } else {
      // Fields of oneofs and map fields join the same list, so the index counts every field of the
      // message in the order written.
      const Path field_path = Append(
          path, {path_tag::kMessageField, static_cast<int32_t>(message->fields.size())});
      message->fields.push_back(ParseField(message, &message->nested,
                                           Append(path, {path_tag::kMessageNested}),
                                           LabelMode::kNormal, field_path, depth));
    }
  }
}

void Parser::ParseEnum(const Message* parent, std::vector<std::unique_ptr<Enum>>* siblings,
                       const Path& path) {
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  auto enumeration = std::make_unique<Enum>();
  enumeration->pos = Take().pos;
  enumeration->file = file_;
  enumeration->parent = parent;
  if (Peek().kind != TokenKind::kIdentifier) FailHere("enum name");
  // Nothing inside an enum needs a pointer to it, so it is held locally and joins `siblings` only
  // after its closing brace.
  enumeration->name = TakeWithLocation(Append(path, {path_tag::kEnumName})).text;
  Expect("{");
  AttachLeading(location, token_index);
  AttachTrailing(location);
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    // `option = 1;` and `reserved = 2;` are enum values with those names, so both keywords are
    // ruled out when "=" follows.
    if (LookingAt("option") && !LookingAt("=", 1)) {
      const Path options_path = Append(path, {path_tag::kEnumOptions});
      Statement(options_path, [&] {
        const SourcePos pos = Take().pos;
        OptionSetting option =
            ParseOptionAssignment(options_path, OptionScope::kEnum, enumeration->options);
        option.pos = pos;
        Expect(";");
        enumeration->options.push_back(std::move(option));
      });
    } else if (LookingAt("reserved") && !LookingAt("=", 1)) {
      Take();
      // The limit here is the 32-bit maximum and not kMaxFieldNumber, which is how ParseReserved
      // knows to accept negative numbers.
      ParseReserved(&enumeration->reserved_ranges, &enumeration->reserved_names,
                    std::numeric_limits<int32_t>::max(),
                    Append(path, {path_tag::kEnumReservedRange}),
                    Append(path, {path_tag::kEnumReservedName}),
                    "reserved range of \"" + enumeration->name + "\"");
    } else {
      const Path value_path = Append(
          path, {path_tag::kEnumValue, static_cast<int32_t>(enumeration->values.size())});
      EnumValue value;
      Statement(value_path, [&] {
        value.pos = Peek().pos;
        if (Peek().kind != TokenKind::kIdentifier) FailHere("enum value name");
        value.name = TakeWithLocation(Append(value_path, {path_tag::kEnumValueName})).text;
        Expect("=");
        SourcePos number_pos = Peek().pos;
        // Begun before the sign is taken, so that the location of -5 includes the minus.
        const size_t number_location =
            BeginLocation(Append(value_path, {path_tag::kEnumValueNumber}));
        const std::string owner = "enum value \"" + value.name + "\"";
        value.number = ExpectInteger("enum value number", /*allow_negative=*/true, owner);
        EndLocation(number_location);
        // ExpectInteger has let through anything that fits in 64 bits: 2147483648 gets this far
        // and is refused. The message shows the decimal value, so 0x80000000 is reported as
        // 2147483648.
        if (value.number < std::numeric_limits<int32_t>::min() ||
            value.number > std::numeric_limits<int32_t>::max()) {
          Fail(number_pos,
               NumberBeyond32Bits(owner, std::to_string(value.number), value.number < 0));
        }
        if (LookingAt("[")) {
          const Path options_path = Append(value_path, {path_tag::kEnumValueOptions});
          const size_t options_location = BeginLocation(options_path);
          Take();
          do {
            // The settings read so far are passed in for their running count; the new one is
            // complete before it is appended.
            value.options.push_back(
                ParseOptionAssignment(options_path, OptionScope::kEnumValue, value.options));
          } while (TryTake(","));
          Expect("]");
          EndLocation(options_location);
        }
        Expect(";");
      });
      enumeration->values.push_back(std::move(value));
    }
  }
  EndLocation(location);
  siblings->push_back(std::move(enumeration));
}

void Parser::ParseExtend(Message* scope, std::vector<Field>* extensions,
                         const Path& extensions_path, const Path& group_home_path, int depth) {
  const size_t token_index = index_;
  // The block's location has the path of the whole list, since an extend block is not an element
  // of the tree: its fields are, each with the extendee's name copied into it.
  const size_t location = BeginLocation(extensions_path);
  Take();
  std::string extendee = ParseDottedName(true, "type name of the extended message");
  Expect("{");
  AttachLeading(location, token_index);
  AttachTrailing(location);
  // Group types of extensions become nested types of the enclosing scope.
  std::vector<std::unique_ptr<Message>>* group_home =
      scope != nullptr ? &scope->nested : &file_->messages;
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    // The index goes on from earlier extend blocks of the same scope: if a first block at file
    // level held two fields, the next block's first field is at {7, 2}.
    const Path field_path =
        Append(extensions_path, {static_cast<int32_t>(extensions->size())});
    Field field = ParseField(scope, group_home, group_home_path, LabelMode::kNormal, field_path,
                             depth);
    field.extendee_name = extendee;
    extensions->push_back(std::move(field));
  }
  EndLocation(location);
}

void Parser::ParseOneof(Message* message, const Path& path, int depth) {
  const Path oneof_path =
      Append(path, {path_tag::kMessageOneof, static_cast<int32_t>(message->oneofs.size())});
  const size_t token_index = index_;
  const size_t location = BeginLocation(oneof_path);
  Take();
  Oneof oneof;
  oneof.pos = Peek().pos;
  if (Peek().kind != TokenKind::kIdentifier) FailHere("oneof name");
  oneof.name = TakeWithLocation(Append(oneof_path, {path_tag::kOneofName})).text;
  Expect("{");
  AttachLeading(location, token_index);
  AttachTrailing(location);
  // The oneof joins the message before its body is read, so that its options can go straight into
  // the stored copy. It is reached by index; the local copy afterwards serves only for its name.
  const int index = static_cast<int>(message->oneofs.size());
  message->oneofs.push_back(oneof);
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option")) {
      ParseOptionStatement(Append(oneof_path, {path_tag::kOneofOptions}), OptionScope::kOneof,
                           &message->oneofs[index].options);
      continue;
    }
    // A oneof does not own its fields: they join the message's list and refer back through
    // oneof_index, so their paths run under the message and not under the oneof.
    const Path field_path = Append(
        path, {path_tag::kMessageField, static_cast<int32_t>(message->fields.size())});
    Field field = ParseField(message, &message->nested, Append(path, {path_tag::kMessageNested}),
                             LabelMode::kOneof, field_path, depth);
    field.oneof_index = index;
    field.oneof_name = oneof.name;
    message->fields.push_back(std::move(field));
  }
  EndLocation(location);
}

void Parser::ParseExtensions(Message* message, const Path& path) {
  const Path ranges_path = Append(path, {path_tag::kMessageExtensionRange});
  const size_t token_index = index_;
  const size_t location = BeginLocation(ranges_path);
  Take();
  // Earlier extensions statements may have filled the list already; bracketed options apply only
  // from this index on.
  const size_t first_range = message->extension_ranges.size();
  do {
    const size_t range_location = BeginLocation(
        Append(ranges_path, {static_cast<int32_t>(message->extension_ranges.size())}));
    NumberRange range;
    range.pos = Peek().pos;
    const std::string owner = "extension range of \"" + message->name + "\"";
    range.start = ExpectInteger("field number", false, owner);
    // Both ends are inclusive, so a single 7 is the range 7 to 7 and `10 to 20` keeps 20 as its
    // end. end_is_max remembers that "max" was written, which the number alone would not show.
    range.end = range.start;
    if (TryTake("to")) {
      if (TryTake("max")) {
        range.end = kMaxFieldNumber;
        range.end_is_max = true;
      } else {
        range.end = ExpectInteger("field number or \"max\"", false, owner);
      }
    }
    EndLocation(range_location);
    message->extension_ranges.push_back(range);
  } while (TryTake(","));
  if (LookingAt("[")) ParseExtensionRangeOptions(message, ranges_path, first_range);
  Expect(";");
  EndLocation(location);
  AttachLeading(location, token_index);
  AttachTrailing(location);
}

void Parser::ParseExtensionRangeOptions(Message* message, const Path& ranges_path,
                                        size_t first_range) {
  // The options are read once, as those of the statement's first range, and
  // then given to every range of the statement, each with its own copy of
  // their source locations: the builder looks each range's options up under
  // that range's own path.
  const Path options_path =
      Append(ranges_path, {static_cast<int32_t>(first_range), path_tag::kExtensionRangeOptions});
  const size_t options_location = BeginLocation(options_path);
  // No range is added while this reference is in use, so it stays good through the loops below.
  std::vector<OptionSetting>& options = message->extension_ranges[first_range].options;
  Take();
  do {
    options.push_back(ParseOptionAssignment(options_path, OptionScope::kExtensionRange, options));
  } while (TryTake(","));
  Expect("]");
  EndLocation(options_location);
  // Fixed before the copies are appended to this same list; a loop up to the growing size would
  // copy its own copies without end.
  const size_t locations_end = file_->locations.size();
  // The place of the range's index in each path. For a first message, ranges_path is {4, 0, 5}, so
  // place 3 changes: for the second of two ranges, {4, 0, 5, 0, 3} is copied as {4, 0, 5, 1, 3},
  // with whatever follows left as it is.
  const size_t index_at = ranges_path.size();
  for (size_t i = first_range + 1; i < message->extension_ranges.size(); ++i) {
    message->extension_ranges[i].options = options;
    for (size_t l = options_location; l < locations_end; ++l) {
      SourceLocation copy = file_->locations[l];
      copy.path[index_at] = static_cast<int32_t>(i);
      file_->locations.push_back(std::move(copy));
    }
  }
}

void Parser::ParseReserved(std::vector<NumberRange>* ranges, std::vector<std::string>* names,
                           int64_t max_value, const Path& ranges_path, const Path& names_path,
                           const std::string& owner) {
  // The first token settles whether the statement lists names or numbers. They cannot be mixed: in
  // `reserved "a", 5;` the 5 is refused where a name was expected.
  if (Peek().kind == TokenKind::kString) {
    const size_t location = BeginLocation(names_path);
    do {
      const size_t name_location =
          BeginLocation(Append(names_path, {static_cast<int32_t>(names->size())}));
      names->push_back(ExpectString("reserved name in quotes"));
      EndLocation(name_location);
    } while (TryTake(","));
    EndLocation(location);
  } else {
    const size_t location = BeginLocation(ranges_path);
    // The limit also tells whose numbers these are: a message's field numbers take no minus sign,
    // an enum's values do.
    const bool allow_negative = max_value != kMaxFieldNumber;
    do {
      const size_t range_location =
          BeginLocation(Append(ranges_path, {static_cast<int32_t>(ranges->size())}));
      NumberRange range;
      range.pos = Peek().pos;
      range.start = ExpectInteger("number", allow_negative, owner);
      range.end = range.start;
      if (TryTake("to")) {
        if (TryTake("max")) {
          range.end = max_value;
          range.end_is_max = true;
        } else {
          range.end = ExpectInteger("number or \"max\"", allow_negative, owner);
        }
      }
      EndLocation(range_location);
      ranges->push_back(range);
    } while (TryTake(","));
    EndLocation(location);
  }
  // Left out of the list's span, which was closed before it; the span does not hold the keyword
  // either, as the caller took that first.
  Expect(";");
}

Field Parser::ParseField(Message* scope, std::vector<std::unique_ptr<Message>>* group_home,
                         const Path& group_home_path, LabelMode label_mode, const Path& path,
                         int depth) {
  // Saved before the label, so that leading comments are found whichever of the label and the type
  // comes first.
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  Field field;
  field.pos = Peek().pos;
  const bool tvx3 = file_->syntax == Syntax::kTvx3;
  if (LookingAt("optional") || LookingAt("required") || LookingAt("repeated")) {
    const size_t label_location = BeginLocation(Append(path, {path_tag::kFieldLabel}));
    if (label_mode == LabelMode::kOneof) Fail(Peek().pos, "fields in a oneof take no label");
    field.label_written = true;
    if (LookingAt("required")) {
      field.label = Label::kRequired;
    } else if (LookingAt("repeated")) {
      field.label = Label::kRepeated;
    } else {
      field.label = Label::kOptional;
      // In tvx3 a field may go without a label, so a written optional is told apart from that by
      // this flag; the label alone would not do it in tvx2 terms.
      if (tvx3) field.tvx3_optional = true;
    }
    Take();
    EndLocation(label_location);
  } else if (label_mode == LabelMode::kNormal && !tvx3) {
    FailHere("\"required\", \"optional\" or \"repeated\"");
  }

  field.type_pos = Peek().pos;
  // Needs a name right after the word and then "=", so a dotted type such as `group.Item x = 1;`
  // is read as an ordinary field.
  const bool is_group = LookingAt("group") && Peek(1).kind == TokenKind::kIdentifier &&
                        LookingAt("=", 2);
  std::string group_name;
  // The group's own type; its path is known once the type joins its list.
  size_t group_location = 0;
  if (is_group) {
    TakeWithLocation(Append(path, {path_tag::kFieldType}));
    // The group's body is read at depth + 1, so the limit is tested for that level before the
    // recursion.
    if (depth + 1 >= kMaxNesting) Fail(field.type_pos, TooDeep());
    group_location = BeginLocation({});
    SourcePos name_pos = Peek().pos;
    if (Peek().kind != TokenKind::kIdentifier) FailHere("group name");
    // Taking the name adds exactly one location, so on the next line back() is that of the name
    // and not group_location.
    group_name = TakeWithLocation({}).text;
    file_->locations.back().path = Append(path, {path_tag::kFieldName});
    if (!(group_name[0] >= 'A' && group_name[0] <= 'Z')) {
      Fail(name_pos, "group names must start with a capital letter");
    }
    field.type = FieldType::kGroup;
    // One word gives two names: `group Result = 1` declares the type Result and the field result.
    // The capital required above keeps the two from being the same.
    field.name = group_name;
    for (char& c : field.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    // Whether the word is a built-in type or a name to resolve is known only after it is read, so
    // the location starts with the field's path and gets its last tag below.
    const size_t type_location = BeginLocation(path);
    std::string word = ParseDottedName(true, "field type");
    EndLocation(type_location);
    field.type = ScalarTypeFromWord(word);
    if (field.type == FieldType::kUnresolved) field.type_name = word;
    file_->locations[type_location].path.push_back(
        field.type == FieldType::kUnresolved ? path_tag::kFieldTypeName : path_tag::kFieldType);
    if (Peek().kind != TokenKind::kIdentifier) FailHere("field name");
    field.name = TakeWithLocation(Append(path, {path_tag::kFieldName})).text;
  }
  Expect("=");
  field.number_pos = Peek().pos;
  const size_t number_location = BeginLocation(Append(path, {path_tag::kFieldNumber}));
  // A minus sign is read as part of the number, so a negative field number does not end in a
  // syntax error at the sign.
  field.number =
      ExpectInteger("field number", /*allow_negative=*/true, "field \"" + field.name + "\"");
  EndLocation(number_location);
  if (LookingAt("[")) ParseFieldOptions(&field, path);
  if (is_group) {
    // The size before the group is appended is its index. The path could not be set earlier,
    // because this location was opened before the name was read, to keep the order of locations.
    file_->locations[group_location].path =
        Append(group_home_path, {static_cast<int32_t>(group_home->size())});
    auto group = std::make_unique<Message>();
    group->pos = field.type_pos;
    group->name = group_name;  // the capitalised name as written
    group->parent = scope;
    group->file = file_;
    group->is_group = true;
    Message* raw = group.get();
    // Does not own the type: group_home does, from a few lines below, and the pointer survives the
    // field being moved.
    field.group = raw;
    Expect("{");
    // For a group the trailing comment is the one after the opening brace, for any other field the
    // one after the semicolon.
    AttachTrailing(location);
    group_home->push_back(std::move(group));
    // A copy: the body adds locations, which may move the list.
    const Path group_path = file_->locations[group_location].path;
    ParseMessageBody(raw, group_path, depth + 1);
    EndLocation(group_location);
  } else {
    Expect(";");
    AttachTrailing(location);
  }
  EndLocation(location);
  AttachLeading(location, token_index);
  return field;
}

// `map<string, Foo> by_name = 3;` becomes a repeated field by_name whose type is a new nested
// message with the fields key = 1 and value = 2. The members are read first but stored last, since
// the entry's name is made from the field's.
void Parser::ParseMapField(Message* message, const Path& path, int depth) {
  const size_t token_index = index_;
  const size_t location = BeginLocation(path);
  Field field;
  field.pos = Take().pos;
  Expect("<");
  Field key = ParseMapMember("key", 1, "map key type");
  Expect(",");
  Field value = ParseMapMember("value", 2, "map value type");
  Expect(">");
  if (Peek().kind != TokenKind::kIdentifier) FailHere("field name");
  field.name = TakeWithLocation(Append(path, {path_tag::kFieldName})).text;
  Expect("=");
  field.number_pos = Peek().pos;
  const std::string owner = "field \"" + field.name + "\"";
  const size_t number_location = BeginLocation(Append(path, {path_tag::kFieldNumber}));
  field.number = ExpectInteger("field number", /*allow_negative=*/true, owner);
  EndLocation(number_location);
  // The same bound as for enum values: ExpectInteger lets a number such as 3000000000 through, and
  // it is refused here.
  if (field.number < std::numeric_limits<int32_t>::min() ||
      field.number > std::numeric_limits<int32_t>::max()) {
    Fail(field.number_pos, NumberBeyond32Bits(owner, std::to_string(field.number),
                                              field.number < 0));
  }
  if (LookingAt("[")) ParseFieldOptions(&field, path);
  Expect(";");
  AttachTrailing(location);
  EndLocation(location);
  AttachLeading(location, token_index);
  // The entry type is one level below the message, so a message at the deepest level allowed
  // cannot hold a map field.
  if (depth + 1 >= kMaxNesting) Fail(field.pos, TooDeep());

  // The entry type, named and shaped as the runtime's builder expects of a
  // map field's; the builder judges the key and value types.
  auto entry = std::make_unique<Message>();
  // The runtime's own function makes the name, so that the two cannot drift apart.
  entry->name = veltra::tarvex::MapEntryTypeName(field.name);
  entry->pos = field.pos;
  entry->parent = message;
  entry->file = file_;
  OptionSetting map_entry;
  map_entry.name = "map_entry";
  map_entry.name_parts = {OptionNamePart{"map_entry", false}};
  map_entry.value.text = "true";
  map_entry.value.pos = field.pos;
  map_entry.pos = field.pos;
  entry->options.push_back(std::move(map_entry));
  entry->fields.push_back(std::move(key));
  entry->fields.push_back(std::move(value));

  field.label = Label::kRepeated;
  field.label_written = true;
  // The bare name, set before the entry is moved into the message.
  field.type_name = entry->name;
  // Faults of the map's types are the builder's to report at the field's
  // type: the key's place.
  field.type_pos = entry->fields[0].type_pos;
  // The judge confirms it from the built descriptor.
  field.is_map = true;
  // Appending the entry takes up an index among the nested types, so messages and groups declared
  // later in the body get paths that count it.
  message->nested.push_back(std::move(entry));
  message->fields.push_back(std::move(field));
}

Field Parser::ParseMapMember(const char* name, int32_t number, const std::string& what) {
  Field member;
  member.name = name;
  member.number = number;
  member.type_pos = Peek().pos;
  // A member has no name in the text, so its type's position stands for both; no source location
  // is recorded for it.
  member.pos = member.type_pos;
  const std::string word = ParseDottedName(true, what);
  member.type = ScalarTypeFromWord(word);
  if (member.type == FieldType::kUnresolved) member.type_name = word;
  return member;
}

void Parser::ParseFieldOptions(Field* field, const Path& path) {
  const Path options_path = Append(path, {path_tag::kFieldOptions});
  const size_t location = BeginLocation(options_path);
  Take();
  do {
    OptionSetting option =
        ParseOptionAssignment(options_path, OptionScope::kField, field->options);
    // default and json_name are stored in the field's own members and kept out of its option list.
    // Each may be given once, and the error points at the second.
    if (option.name == "default") {
      if (field->has_default) Fail(option.pos, "default set twice");
      field->has_default = true;
      field->default_value = option.value;
    } else if (option.name == "json_name") {
      if (option.value.kind != Constant::Kind::kString) {
        Fail(option.value.pos, "json_name takes a string");
      }
      if (field->has_json_name) Fail(option.pos, "json_name set twice");
      // A flag of its own, so that json_name = "" still counts as set.
      field->has_json_name = true;
      field->json_name = option.value.text;
    } else {
      field->options.push_back(std::move(option));
    }
  } while (TryTake(","));
  Expect("]");
  EndLocation(location);
}

}  // namespace

// Gives null after adding one diagnostic when the text cannot be split into tokens or parsed. A
// missing syntax statement only adds a warning, and the file is returned.
std::unique_ptr<File> ParseSchema(std::string_view text, const std::string& registered_path,
                                  const std::string& display_path, Diagnostics* diagnostics) {
  std::vector<Token> tokens;
  LexicalError error;
  if (!ReadSchemaTokens(text, &tokens, &error)) {
    diagnostics->Add(display_path, error.pos, std::move(error.message));
    return nullptr;
  }
  auto file = std::make_unique<File>();
  file->registered_path = registered_path;
  file->display_path = display_path;
  // Works on the raw pointer while `file` keeps ownership, so on an error the half-filled tree is
  // freed by the return below.
  Parser parser(text, std::move(tokens), file.get());
  try {
    parser.ParseFile();
  } catch (const SyntaxError& error) {
    diagnostics->Add(display_path, error.pos, error.message);
    return nullptr;
  }
  if (!file->syntax_written) {
    diagnostics->AddWarning(display_path, SourcePos{},
                            "No syntax specified for the tvx file. Please use "
                            "'syntax = \"tvx2\";' or 'syntax = \"tvx3\";' to specify a syntax "
                            "version. (Defaulted to tvx2 syntax.)");
  }
  return file;
}

}  // namespace tvxgen
