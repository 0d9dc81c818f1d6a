/*
 * Each call to Next first lets SkipBlank pass over white space and set comments aside in
 * comments_, then picks a reader by the next character or two. AttachComments sorts the waiting
 * comments onto the token just read. Advance moves the offset, line and column together, while
 * Peek looks ahead without moving. Two facts carry over from one token to the next: the line where
 * it ended, which places comments, and whether it was "=", which decides how a brace is read.
 * Readers report bad input as an error token, which Next makes final.
 */
#include "tools/tvxgen/tokenizer.h"

#include "veltra/tarvex/io/tokenizer.h"

namespace tvxgen {

// The '\0' that Peek gives past the end is neither a letter nor a digit, and this is what ends the
// loops that test these two without calling AtEnd.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace {

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsPrintable(char c) { return c >= 32 && c < 127; }

std::string DescribeChar(char c) {
  if (IsPrintable(c)) return std::string("'") + c + "'";
  static const char kHex[] = "0123456789abcdef";
  // Where char is signed, a byte such as 0xc3 is negative; the cast keeps both table indexes
  // within 0 to 15, here 12 and 3, for "byte 0xc3".
  unsigned char u = static_cast<unsigned char>(c);
  return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
}

}  // namespace

// Columns count bytes, so a tab moves the column by one. At the end of the input nothing moves.
void Tokenizer::Advance() {
  if (AtEnd()) return;
  if (input_[offset_] == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  ++offset_;
}

Token Tokenizer::Error(SourcePos pos, std::string message) {
  Token token;
  token.kind = TokenKind::kError;
  token.pos = pos;
  token.text = std::move(message);
  return token;
}

// Also returns true at the end of the input, which Next then detects itself.
bool Tokenizer::SkipBlank(Token* error) {
  while (!AtEnd()) {
    char c = Peek();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      Advance();
    } else if (c == '/' && Peek(1) == '/') {
      const int line = line_;
      Advance();
      Advance();
      std::string text;
      while (!AtEnd() && Peek() != '\n') {
        text += Peek();
        Advance();
      }
      text += '\n';
      if (!comments_.empty() && comments_.back().is_line_comment &&
          comments_.back().last_line + 1 == line) {
        comments_.back().text += text;
        comments_.back().last_line = line;
      } else {
        comments_.push_back({std::move(text), line, line, true});
      }
    } else if (c == '/' && Peek(1) == '*') {
      SourcePos start{line_, column_};
      Advance();
      Advance();
      std::string text;
      bool line_start = false;
      while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) {
        // A '*' that begins a line of the comment is decoration.
        if (line_start && (Peek() == ' ' || Peek() == '\t')) {
          Advance();
          continue;
        }
        if (line_start && Peek() == '*') {
          line_start = false;
          Advance();
          continue;
        }
        line_start = Peek() == '\n';
        text += Peek();
        Advance();
      }
      if (AtEnd()) {
        *error = Error(start, "unterminated block comment");
        return false;
      }
      Advance();
      Advance();
      comments_.push_back({std::move(text), start.line, line_, false});
    } else {
      return true;
    }
  }
  return true;
}

Token Tokenizer::Next() {
  if (finished_) return last_;
  Token token;
  if (!SkipBlank(&token)) {
    finished_ = true;
    last_ = token;
    return token;
  }
  SourcePos pos{line_, column_};
  const size_t offset = offset_;
  // Tested by offset and not by Peek, because a zero byte inside the text also peeks as '\0' and
  // must reach the error branch below.
  if (AtEnd()) {
    token.kind = TokenKind::kEnd;
  } else if (IsLetter(Peek())) {
    token.kind = TokenKind::kIdentifier;
    while (IsLetter(Peek()) || IsDigit(Peek())) {
      token.text += Peek();
      Advance();
    }
  } else if (IsDigit(Peek()) || (Peek() == '.' && IsDigit(Peek(1)))) {
    token = ReadNumber(pos);
  } else if (Peek() == '"' || Peek() == '\'') {
    token = ReadString(pos);
  } else if (Peek() == '{' && previous_is_equals_) {
    // Elsewhere a brace is an ordinary symbol. Comments between "=" and the brace change nothing,
    // since they are not tokens.
    token = ReadAggregate();
  } else if (IsPrintable(Peek())) {
    token.kind = TokenKind::kSymbol;
    token.text = std::string(1, Peek());
    Advance();
  } else {
    token = Error(pos, "unexpected " + DescribeChar(Peek()));
  }
  // An error token keeps the place its reader chose, which may lie inside the malformed text.
  if (token.kind != TokenKind::kError) {
    token.pos = pos;
    token.offset = offset;
    token.end_offset = offset_;
    token.end = SourcePos{line_, column_};
    // Must run before previous_end_line_ is overwritten, as it compares the comments with the end
    // of the token before this one.
    AttachComments(&token, pos.line);
    previous_end_line_ = line_;
    previous_is_equals_ = token.kind == TokenKind::kSymbol && token.text == "=";
  }
  if (token.kind == TokenKind::kEnd || token.kind == TokenKind::kError) {
    finished_ = true;
    last_ = token;
  }
  return token;
}

// For "{ a: 1 }" the text is "a: 1" and text_pos is the place of the 'a'. Braces count towards the
// depth only outside strings and "#" comments, so "{ s: '}' }" ends at the last brace.
Token Tokenizer::ReadAggregate() {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  Advance();  // the opening brace
  // The text starts at its first non-blank byte; errors the runtime finds in
  // it are placed from there.
  while (!AtEnd() && kBlank.find(Peek()) != std::string_view::npos) Advance();
  const SourcePos text_pos{line_, column_};
  const size_t body_start = offset_;
  int depth = 1;
  while (!AtEnd()) {
    const char c = Peek();
    if (c == '"' || c == '\'') {
      // A string ends at its quote; a line break ends it too, so that a
      // missing quote cannot swallow the rest of the file.
      Advance();
      while (!AtEnd() && Peek() != c && Peek() != '\n') {
        if (Peek() == '\\') Advance();
        if (!AtEnd()) Advance();
      }
      if (!AtEnd() && Peek() == c) Advance();
      continue;
    }
    if (c == '#') {
      while (!AtEnd() && Peek() != '\n') Advance();
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) {
      std::string_view body = input_.substr(body_start, offset_ - body_start);
      Advance();  // the closing brace
      Token token;
      token.kind = TokenKind::kAggregate;
      token.text_pos = text_pos;
      // A body that is empty or all blanks has no such byte, and the text stays empty.
      const size_t last = body.find_last_not_of(kBlank);
      if (last != std::string_view::npos) token.text = std::string(body.substr(0, last + 1));
      return token;
    }
    Advance();
  }
  // Placed where the input ends, unlike an unterminated string or block comment, which is reported
  // where it starts.
  return Error(SourcePos{line_, column_},
               "expected \"}\" closing the option value, found end of file");
}

void Tokenizer::AttachComments(Token* token, int token_line) {
  size_t first = 0;
  if (previous_end_line_ > 0 && !comments_.empty()) {
    const Comment& candidate = comments_[0];
    const int next_line =
        comments_.size() > 1 ? comments_[1].first_line : token_line;
    const bool same_line = candidate.first_line == previous_end_line_;
    const bool set_off_below = candidate.first_line == previous_end_line_ + 1 &&
                               next_line > candidate.last_line + 1;
    if (same_line || set_off_below) {
      token->has_trailing_of_previous = true;
      token->trailing_of_previous = candidate.text;
      first = 1;
    }
  }
  for (size_t i = first; i < comments_.size(); ++i) {
    // Only the last comment can lead, and only if it ends on the token's line or the one above.
    // The end of input takes no leading comment, so there it is detached.
    const bool touches_token =
        i + 1 == comments_.size() && comments_[i].last_line + 1 >= token_line;
    if (touches_token && token->kind != TokenKind::kEnd) {
      token->has_leading = true;
      token->leading = comments_[i].text;
    } else {
      token->detached.push_back(comments_[i].text);
    }
  }
  // Each comment goes to one token; the next one starts with an empty list.
  comments_.clear();
}

Token Tokenizer::ReadNumber(SourcePos pos) {
  Token token;
  token.pos = pos;
  token.kind = TokenKind::kInteger;
  if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
    token.text += Peek();
    Advance();
    token.text += Peek();
    Advance();
    if (!IsHexDigit(Peek())) return Error(pos, "\"0x\" must be followed by hex digits");
    while (IsHexDigit(Peek())) {
      token.text += Peek();
      Advance();
    }
  } else {
    while (IsDigit(Peek())) {
      token.text += Peek();
      Advance();
    }
    // The digits before the '.' may be missing, as in ".5", and so may those after it, as in "1.".
    if (Peek() == '.') {
      token.kind = TokenKind::kFloat;
      token.text += Peek();
      Advance();
      while (IsDigit(Peek())) {
        token.text += Peek();
        Advance();
      }
    }
    if (Peek() == 'e' || Peek() == 'E') {
      token.kind = TokenKind::kFloat;
      token.text += Peek();
      Advance();
      if (Peek() == '+' || Peek() == '-') {
        token.text += Peek();
        Advance();
      }
      if (!IsDigit(Peek())) return Error(pos, "\"e\" must be followed by an exponent");
      while (IsDigit(Peek())) {
        token.text += Peek();
        Advance();
      }
    }
    // The suffix makes the number a float but is left out of the text: "1f" becomes a kFloat with
    // text "1".
    if (Peek() == 'f' || Peek() == 'F') {
      token.kind = TokenKind::kFloat;
      Advance();
    }
  }
  // Catches what the loops above left over: "12ab" fails at the 'a', "1.2.3" at the second '.'.
  if (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '.') {
    return Error(SourcePos{line_, column_}, "need space between number and identifier");
  }
  // A lone "0" is exempt by its length and "0.5" by its kind; "08" fails here.
  if (token.kind == TokenKind::kInteger && token.text.size() > 1 && token.text[0] == '0' &&
      token.text[1] != 'x' && token.text[1] != 'X') {
    for (char c : token.text) {
      if (c > '7') return Error(pos, "numbers starting with 0 must be octal");
    }
  }
  return token;
}

Token Tokenizer::ReadString(SourcePos pos) {
  // The escapes are those of the runtime's text tokenizer, and so are the
  // bytes they stand for: the literal as written is decoded by its routine.
  const size_t start = offset_;
  const char quote = Peek();
  Advance();
  auto unterminated = [&] { return Error(pos, "unterminated string literal"); };
  while (true) {
    // A string cannot span lines, not even with a backslash before the line break.
    if (AtEnd() || Peek() == '\n') return unterminated();
    const char c = Peek();
    Advance();
    if (c == quote) break;
    if (c != '\\') continue;
    if (AtEnd() || Peek() == '\n') return unterminated();
    // Taken after the backslash, so it points at the character that names the escape.
    const SourcePos escape{line_, column_};
    const char e = Peek();
    Advance();
    switch (e) {
      case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v':
      case '\\': case '?': case '\'': case '"':
        break;
      case 'x':
        // Only the first digit is checked, and it is not consumed; the main loop passes over it
        // and those after it as ordinary characters.
        if (!IsHexDigit(Peek())) {
          return Error(SourcePos{line_, column_}, "expected hex digits after \\x");
        }
        break;
      case 'u':
        for (int i = 0; i < 4; ++i) {
          if (!IsHexDigit(Peek())) {
            return Error(SourcePos{line_, column_}, "expected four hex digits after \\u");
          }
          Advance();
        }
        break;
      case 'U': {
        // At most U+10FFFF: "00", then "0" or "1", then five hex digits.
        bool valid = Peek() == '0' && Peek(1) == '0' && (Peek(2) == '0' || Peek(2) == '1');
        // Looks ahead without moving; past the end Peek gives '\0', which is no hex digit, so a
        // cut-off escape fails.
        for (int i = 3; valid && i < 8; ++i) valid = IsHexDigit(Peek(i));
        if (!valid) return Error(escape, "expected eight hex digits up to 10ffff after \\U");
        for (int i = 0; i < 8; ++i) Advance();
        break;
      }
      default:
        // The digits after the first are read, up to three in all, when
        // the literal is decoded.
        if (e < '0' || e > '7') return Error(escape, "invalid escape sequence in string literal");
        break;
    }
  }
  Token token;
  token.pos = pos;
  token.kind = TokenKind::kString;
  // Includes both quotes. The escapes were checked above because nothing the decoder may return is
  // looked at.
  const std::string literal(input_.substr(start, offset_ - start));
  veltra::tarvex::io::Tokenizer::ParseStringAppend(literal, &token.text);
  return token;
}

}  // namespace tvxgen
