#include "tools/tvxgen/tokenizer.h"

namespace tvxgen {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace {

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsPrintable(char c) { return c >= 32 && c < 127; }

std::string DescribeChar(char c) {
  if (IsPrintable(c)) return std::string("'") + c + "'";
  static const char kHex[] = "0123456789abcdef";
  unsigned char u = static_cast<unsigned char>(c);
  return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
}

}  // namespace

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

bool Tokenizer::SkipBlank(Token* error) {
  while (!AtEnd()) {
    char c = Peek();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      Advance();
    } else if (c == '/' && Peek(1) == '/') {
      while (!AtEnd() && Peek() != '\n') Advance();
    } else if (c == '/' && Peek(1) == '*') {
      SourcePos start{line_, column_};
      Advance();
      Advance();
      while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Advance();
      if (AtEnd()) {
        *error = Error(start, "unterminated block comment");
        return false;
      }
      Advance();
      Advance();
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
  token.pos = pos;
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
  } else if (IsPrintable(Peek())) {
    token.kind = TokenKind::kSymbol;
    token.text = std::string(1, Peek());
    Advance();
  } else {
    token = Error(pos, "unexpected " + DescribeChar(Peek()));
  }
  if (token.kind == TokenKind::kEnd || token.kind == TokenKind::kError) {
    finished_ = true;
    last_ = token;
  }
  return token;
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
    if (Peek() == 'f' || Peek() == 'F') {
      token.kind = TokenKind::kFloat;
      Advance();
    }
  }
  if (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '.') {
    return Error(SourcePos{line_, column_}, "need space between number and identifier");
  }
  if (token.kind == TokenKind::kInteger && token.text.size() > 1 && token.text[0] == '0' &&
      token.text[1] != 'x' && token.text[1] != 'X') {
    for (char c : token.text) {
      if (c > '7') return Error(pos, "numbers starting with 0 must be octal");
    }
  }
  return token;
}

Token Tokenizer::ReadString(SourcePos pos) {
  Token token;
  token.pos = pos;
  token.kind = TokenKind::kString;
  const char quote = Peek();
  Advance();
  while (true) {
    if (AtEnd() || Peek() == '\n') return Error(pos, "unterminated string literal");
    char c = Peek();
    if (c == quote) {
      Advance();
      return token;
    }
    if (c != '\\') {
      token.text += c;
      Advance();
      continue;
    }
    Advance();
    char e = Peek();
    if (AtEnd() || e == '\n') return Error(pos, "unterminated string literal");
    switch (e) {
      case 'a': token.text += '\a'; Advance(); break;
      case 'b': token.text += '\b'; Advance(); break;
      case 'f': token.text += '\f'; Advance(); break;
      case 'n': token.text += '\n'; Advance(); break;
      case 'r': token.text += '\r'; Advance(); break;
      case 't': token.text += '\t'; Advance(); break;
      case 'v': token.text += '\v'; Advance(); break;
      case '\\': case '?': case '\'': case '"': token.text += e; Advance(); break;
      case 'x': case 'X': {
        Advance();
        if (!IsHexDigit(Peek())) {
          return Error(SourcePos{line_, column_}, "expected hex digits after \\x");
        }
        int value = 0;
        for (int i = 0; i < 2 && IsHexDigit(Peek()); ++i) {
          value = value * 16 + HexValue(Peek());
          Advance();
        }
        token.text += static_cast<char>(value);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int value = 0;
          for (int i = 0; i < 3 && Peek() >= '0' && Peek() <= '7'; ++i) {
            value = value * 8 + (Peek() - '0');
            Advance();
          }
          if (value > 255) return Error(pos, "octal escape out of range");
          token.text += static_cast<char>(value);
        } else {
          return Error(SourcePos{line_, column_}, "invalid escape sequence in string literal");
        }
    }
  }
}

}  // namespace tvxgen
