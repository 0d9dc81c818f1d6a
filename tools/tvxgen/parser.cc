#include "tools/tvxgen/parser.h"

#include <cctype>
#include <limits>
#include <utility>
#include <vector>

#include "tools/tvxgen/tokenizer.h"

namespace tvxgen {

namespace {

// Message bodies nest no deeper than this; deeper input is refused instead of
// exhausting the stack.
constexpr int kMaxNesting = 64;

// Thrown inside the parser to unwind to ParseSchema after the first error.
struct SyntaxError {
  SourcePos pos;
  std::string message;
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, File* file) : tokens_(std::move(tokens)), file_(file) {}

  void ParseFile();

 private:
  // Token access.
  const Token& Peek(size_t ahead = 0) const {
    size_t i = index_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  Token Take() {
    Token t = Peek();
    if (index_ + 1 < tokens_.size()) ++index_;
    return t;
  }
  bool LookingAt(std::string_view text, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return (t.kind == TokenKind::kSymbol || t.kind == TokenKind::kIdentifier) && t.text == text;
  }
  bool TryTake(std::string_view text) {
    if (!LookingAt(text)) return false;
    Take();
    return true;
  }
  [[noreturn]] void Fail(SourcePos pos, std::string message) {
    throw SyntaxError{pos, std::move(message)};
  }
  [[noreturn]] void FailHere(const std::string& expected) {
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
    std::string value = Take().text;
    while (Peek().kind == TokenKind::kString) value += Take().text;
    return value;
  }
  int64_t ExpectInteger(const std::string& what, bool allow_negative);
  // a.b.c, with an optional leading dot when `allow_leading_dot`.
  std::string ParseDottedName(bool allow_leading_dot, const std::string& what);
  Constant ParseConstant();
  std::string ParseOptionName();

  // Statements.
  void ParseSyntax();
  void ParseImport();
  void ParseFileOption();
  void ParseMessage(Message* parent, std::vector<std::unique_ptr<Message>>* siblings, int depth);
  void ParseMessageBody(Message* message, int depth);
  void ParseEnum(std::vector<std::unique_ptr<Enum>>* siblings);
  void ParseExtend(Message* scope, std::vector<Field>* extensions, int depth);
  void ParseOneof(Message* message, int depth);
  void ParseExtensions(Message* message);
  void ParseReserved(std::vector<NumberRange>* ranges, std::vector<std::string>* names,
                     int64_t max_value);
  // One field or group. `label_mode`: fields of a oneof take no label.
  enum class LabelMode { kNormal, kOneof };
  Field ParseField(Message* scope, std::vector<std::unique_ptr<Message>>* group_home,
                   LabelMode label_mode, int depth);
  void ParseFieldOptions(Field* field);

  std::vector<Token> tokens_;
  size_t index_ = 0;
  File* file_;
};

int64_t Parser::ExpectInteger(const std::string& what, bool allow_negative) {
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
    if (value > (kLimit - digit) / base) Fail(t.pos, "integer out of range");
    value = value * base + digit;
  }
  int64_t signed_value = static_cast<int64_t>(value);
  return negative ? -signed_value : signed_value;
}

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

std::string Parser::ParseOptionName() {
  if (LookingAt("(")) {
    Fail(Peek().pos, "custom options are not supported");
  }
  return ParseDottedName(false, "option name");
}

void Parser::ParseFile() {
  if (LookingAt("syntax")) ParseSyntax();
  bool package_seen = false;
  while (Peek().kind != TokenKind::kEnd) {
    if (TryTake(";")) continue;
    if (LookingAt("syntax")) Fail(Peek().pos, "syntax must be the first statement of the file");
    if (LookingAt("package")) {
      SourcePos pos = Take().pos;
      if (package_seen) Fail(pos, "multiple package statements");
      package_seen = true;
      file_->package = ParseDottedName(false, "package name");
      Expect(";");
    } else if (LookingAt("import")) {
      ParseImport();
    } else if (LookingAt("option")) {
      ParseFileOption();
    } else if (LookingAt("message")) {
      ParseMessage(nullptr, &file_->messages, 0);
    } else if (LookingAt("enum")) {
      ParseEnum(&file_->enums);
    } else if (LookingAt("extend")) {
      ParseExtend(nullptr, &file_->extensions, 0);
    } else if (LookingAt("service")) {
      Fail(Peek().pos, "services are not supported");
    } else {
      FailHere("top-level statement");
    }
  }
}

void Parser::ParseSyntax() {
  Take();
  Expect("=");
  SourcePos pos = Peek().pos;
  std::string value = ExpectString("syntax name in quotes");
  if (value == "tvx2") {
    file_->syntax = Syntax::kTvx2;
  } else if (value == "tvx3") {
    file_->syntax = Syntax::kTvx3;
  } else {
    Fail(pos, "unknown syntax \"" + value + "\" (expected \"tvx2\" or \"tvx3\")");
  }
  file_->syntax_written = true;
  Expect(";");
}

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
  OptionSetting option;
  option.pos = Take().pos;
  option.name = ParseOptionName();
  Expect("=");
  option.value = ParseConstant();
  Expect(";");
  file_->options.push_back(std::move(option));
}

void Parser::ParseMessage(Message* parent, std::vector<std::unique_ptr<Message>>* siblings,
                          int depth) {
  SourcePos pos = Take().pos;
  if (depth >= kMaxNesting) Fail(pos, "message types nest too deeply");
  auto message = std::make_unique<Message>();
  message->pos = pos;
  message->parent = parent;
  message->file = file_;
  message->name = ExpectIdentifier("message name");
  Message* raw = message.get();
  siblings->push_back(std::move(message));
  Expect("{");
  ParseMessageBody(raw, depth);
}

void Parser::ParseMessageBody(Message* message, int depth) {
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option")) {
      OptionSetting option;
      option.pos = Take().pos;
      option.name = ParseOptionName();
      Expect("=");
      option.value = ParseConstant();
      Expect(";");
      message->options.push_back(std::move(option));
    } else if (LookingAt("message") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseMessage(message, &message->nested, depth + 1);
    } else if (LookingAt("enum") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseEnum(&message->enums);
    } else if (LookingAt("extend") && !LookingAt("=", 2)) {
      ParseExtend(message, &message->extensions, depth);
    } else if (LookingAt("extensions") && Peek(1).kind == TokenKind::kInteger) {
      ParseExtensions(message);
    } else if (LookingAt("reserved") && (Peek(1).kind == TokenKind::kInteger ||
                                         Peek(1).kind == TokenKind::kString)) {
      Take();
      ParseReserved(&message->reserved_ranges, &message->reserved_names, kMaxFieldNumber);
    } else if (LookingAt("oneof") && Peek(1).kind == TokenKind::kIdentifier &&
               LookingAt("{", 2)) {
      ParseOneof(message, depth);
    } else if (LookingAt("map") && LookingAt("<", 1)) {
      Fail(Peek().pos, "map fields are not supported");
    } else {
      message->fields.push_back(ParseField(message, &message->nested, LabelMode::kNormal, depth));
    }
  }
}

void Parser::ParseEnum(std::vector<std::unique_ptr<Enum>>* siblings) {
  auto enumeration = std::make_unique<Enum>();
  enumeration->pos = Take().pos;
  enumeration->file = file_;
  enumeration->name = ExpectIdentifier("enum name");
  Expect("{");
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option") && !LookingAt("=", 1)) {
      OptionSetting option;
      option.pos = Take().pos;
      option.name = ParseOptionName();
      Expect("=");
      option.value = ParseConstant();
      Expect(";");
      enumeration->options.push_back(std::move(option));
    } else if (LookingAt("reserved") && !LookingAt("=", 1)) {
      Take();
      ParseReserved(&enumeration->reserved_ranges, &enumeration->reserved_names,
                    std::numeric_limits<int32_t>::max());
    } else {
      EnumValue value;
      value.pos = Peek().pos;
      value.name = ExpectIdentifier("enum value name");
      Expect("=");
      SourcePos number_pos = Peek().pos;
      value.number = ExpectInteger("enum value number", /*allow_negative=*/true);
      if (value.number < std::numeric_limits<int32_t>::min() ||
          value.number > std::numeric_limits<int32_t>::max()) {
        Fail(number_pos, "enum value number out of the int32 range");
      }
      if (TryTake("[")) {
        do {
          OptionSetting option;
          option.pos = Peek().pos;
          option.name = ParseOptionName();
          Expect("=");
          option.value = ParseConstant();
          value.options.push_back(std::move(option));
        } while (TryTake(","));
        Expect("]");
      }
      Expect(";");
      enumeration->values.push_back(std::move(value));
    }
  }
  siblings->push_back(std::move(enumeration));
}

void Parser::ParseExtend(Message* scope, std::vector<Field>* extensions, int depth) {
  Take();
  std::string extendee = ParseDottedName(true, "type name of the extended message");
  Expect("{");
  // Group types of extensions become nested types of the enclosing scope.
  std::vector<std::unique_ptr<Message>>* group_home =
      scope != nullptr ? &scope->nested : &file_->messages;
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    Field field = ParseField(scope, group_home, LabelMode::kNormal, depth);
    field.extendee_name = extendee;
    extensions->push_back(std::move(field));
  }
}

void Parser::ParseOneof(Message* message, int depth) {
  Take();
  Oneof oneof;
  oneof.pos = Peek().pos;
  oneof.name = ExpectIdentifier("oneof name");
  Expect("{");
  const int index = static_cast<int>(message->oneofs.size());
  message->oneofs.push_back(oneof);
  bool any_field = false;
  while (!TryTake("}")) {
    if (Peek().kind == TokenKind::kEnd) FailHere("\"}\"");
    if (TryTake(";")) continue;
    if (LookingAt("option")) Fail(Peek().pos, "oneof options are not supported");
    Field field = ParseField(message, &message->nested, LabelMode::kOneof, depth);
    field.oneof_index = index;
    message->fields.push_back(std::move(field));
    any_field = true;
  }
  if (!any_field) Fail(oneof.pos, "oneof \"" + oneof.name + "\" has no fields");
}

void Parser::ParseExtensions(Message* message) {
  Take();
  do {
    NumberRange range;
    range.pos = Peek().pos;
    range.start = ExpectInteger("field number", false);
    range.end = range.start;
    if (TryTake("to")) {
      if (TryTake("max")) {
        range.end = kMaxFieldNumber;
        range.end_is_max = true;
      } else {
        range.end = ExpectInteger("field number or \"max\"", false);
      }
    }
    message->extension_ranges.push_back(range);
  } while (TryTake(","));
  if (LookingAt("[")) Fail(Peek().pos, "extension range options are not supported");
  Expect(";");
}

void Parser::ParseReserved(std::vector<NumberRange>* ranges, std::vector<std::string>* names,
                           int64_t max_value) {
  if (Peek().kind == TokenKind::kString) {
    do {
      names->push_back(ExpectString("reserved name in quotes"));
    } while (TryTake(","));
  } else {
    const bool allow_negative = max_value != kMaxFieldNumber;
    do {
      NumberRange range;
      range.pos = Peek().pos;
      range.start = ExpectInteger("number", allow_negative);
      range.end = range.start;
      if (TryTake("to")) {
        if (TryTake("max")) {
          range.end = max_value;
          range.end_is_max = true;
        } else {
          range.end = ExpectInteger("number or \"max\"", allow_negative);
        }
      }
      ranges->push_back(range);
    } while (TryTake(","));
  }
  Expect(";");
}

Field Parser::ParseField(Message* scope, std::vector<std::unique_ptr<Message>>* group_home,
                         LabelMode label_mode, int depth) {
  Field field;
  field.pos = Peek().pos;
  const bool tvx3 = file_->syntax == Syntax::kTvx3;
  if (LookingAt("optional") || LookingAt("required") || LookingAt("repeated")) {
    if (label_mode == LabelMode::kOneof) Fail(Peek().pos, "fields in a oneof take no label");
    field.label_written = true;
    if (LookingAt("required")) {
      if (tvx3) Fail(field.pos, "required fields are not allowed in tvx3");
      field.label = Label::kRequired;
    } else if (LookingAt("repeated")) {
      field.label = Label::kRepeated;
    } else {
      field.label = Label::kOptional;
      if (tvx3) field.tvx3_optional = true;
    }
    Take();
  } else if (label_mode == LabelMode::kNormal && !tvx3) {
    FailHere("\"required\", \"optional\" or \"repeated\"");
  }

  field.type_pos = Peek().pos;
  const bool is_group = LookingAt("group") && Peek(1).kind == TokenKind::kIdentifier &&
                        LookingAt("=", 2);
  std::string group_name;
  if (is_group) {
    Take();
    if (depth + 1 >= kMaxNesting) Fail(field.type_pos, "message types nest too deeply");
    SourcePos name_pos = Peek().pos;
    group_name = ExpectIdentifier("group name");
    if (!(group_name[0] >= 'A' && group_name[0] <= 'Z')) {
      Fail(name_pos, "group names must start with a capital letter");
    }
    field.type = FieldType::kGroup;
    field.name = group_name;
    for (char& c : field.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    std::string word = ParseDottedName(true, "field type");
    field.type = ScalarTypeFromWord(word);
    if (field.type == FieldType::kUnresolved) field.type_name = word;
    field.name = ExpectIdentifier("field name");
  }
  Expect("=");
  field.number = ExpectInteger("field number", /*allow_negative=*/true);
  if (LookingAt("[")) ParseFieldOptions(&field);
  if (is_group) {
    auto group = std::make_unique<Message>();
    group->pos = field.type_pos;
    group->name = group_name;  // the capitalised name as written
    group->parent = scope;
    group->file = file_;
    group->is_group = true;
    Message* raw = group.get();
    field.group = raw;
    Expect("{");
    group_home->push_back(std::move(group));
    ParseMessageBody(raw, depth + 1);
  } else {
    Expect(";");
  }
  return field;
}

void Parser::ParseFieldOptions(Field* field) {
  Take();
  do {
    OptionSetting option;
    option.pos = Peek().pos;
    option.name = ParseOptionName();
    Expect("=");
    option.value = ParseConstant();
    if (option.name == "default") {
      if (field->has_default) Fail(option.pos, "default set twice");
      field->has_default = true;
      field->default_value = option.value;
    } else if (option.name == "json_name") {
      if (option.value.kind != Constant::Kind::kString) {
        Fail(option.value.pos, "json_name takes a string");
      }
      if (field->has_json_name) Fail(option.pos, "json_name set twice");
      field->has_json_name = true;
      field->json_name = option.value.text;
    } else {
      field->options.push_back(std::move(option));
    }
  } while (TryTake(","));
  Expect("]");
}

}  // namespace

std::unique_ptr<File> ParseSchema(std::string_view text, const std::string& registered_path,
                                  const std::string& display_path, Diagnostics* diagnostics) {
  std::vector<Token> tokens;
  Tokenizer tokenizer(text);
  while (true) {
    Token token = tokenizer.Next();
    if (token.kind == TokenKind::kError) {
      diagnostics->Add(display_path, token.pos, token.text);
      return nullptr;
    }
    tokens.push_back(std::move(token));
    if (tokens.back().kind == TokenKind::kEnd) break;
  }
  auto file = std::make_unique<File>();
  file->registered_path = registered_path;
  file->display_path = display_path;
  Parser parser(std::move(tokens), file.get());
  try {
    parser.ParseFile();
  } catch (const SyntaxError& error) {
    diagnostics->Add(display_path, error.pos, error.message);
    return nullptr;
  }
  return file;
}

}  // namespace tvxgen
