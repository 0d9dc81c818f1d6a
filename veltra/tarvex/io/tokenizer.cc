// Token scanning, comment skipping and the token-text value helpers.

#include "veltra/tarvex/io/tokenizer.h"

#include <array>
#include <utility>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/string_printf.h"
#include "veltra/tarvex/utf8_validity.h"

namespace veltra::tarvex::io {
namespace {

// Turns a zero-copy byte stream into tokens and, separately, token text into values. RefillChunk
// supplies chunks and a one-byte lookahead, where 0 means a NUL byte or the end of input and
// stream_failed_ tells the two apart. Both entry points swap the current token into the previous
// slot; ReadToken then skips whitespace and comments, and ScanTokenBody picks a scanner by the
// first byte. Text is captured as ranges of the chunk, so an open range must be flushed before the
// chunk is replaced. Scanning reports faults and goes on; the value helpers work later from the
// saved text alone.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Letters past 'f' count too ('g' is 16, 'z' is 35), so a caller has to compare the result with
// its own base. -1 means neither digit nor letter.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Reads exactly `count` hex digits starting at text[pos]; false when the
// text ends or holds another byte first.
bool ReadHexDigits(const std::string& text, size_t pos, int count, uint32_t* value) {
  // The unsigned subtraction needs pos <= text.size(); the callers ensure it by having read the
  // byte just before pos.
  if (text.size() - pos < static_cast<size_t>(count)) return false;
  uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (!IsHexDigit(c)) return false;
    result = (result << 4) | static_cast<uint32_t>(DigitValue(c));
  }
  *value = result;
  return true;
}

bool IsHeadSurrogate(uint32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDBFF; }
bool IsTailSurrogate(uint32_t code_point) { return code_point >= 0xDC00 && code_point <= 0xDFFF; }

void AppendCodePoint(uint32_t code_point, std::string* output) {
  if (code_point > 0x10FFFF) {
    // No UTF-8 form: keep it readable as the escape it came from.
    AppendFormat(output, "\\U%08x", code_point);
    return;
  }
  // Four bytes hold the longest UTF-8 form, that of code points from 0x10000 to 0x10FFFF.
  char bytes[4];
  output->append(bytes, EncodeUtf8Char(code_point, bytes));
}

// Resolves the \u or \U escape whose letter is at text[pos]. On success
// appends the code point and returns the index of the escape's last byte;
// otherwise returns pos and appends nothing.
size_t AppendUnicodeEscape(const std::string& text, size_t pos, std::string* output) {
  const int digits = text[pos] == 'u' ? 4 : 8;
  uint32_t code_point = 0;
  if (!ReadHexDigits(text, pos + 1, digits, &code_point)) return pos;
  size_t last = pos + digits;
  if (IsHeadSurrogate(code_point) && text.size() - (last + 1) >= 2 && text[last + 1] == '\\' &&
      text[last + 2] == 'u') {
    uint32_t tail = 0;
    if (ReadHexDigits(text, last + 3, 4, &tail) && IsTailSurrogate(tail)) {
      code_point = (((code_point - 0xD800) << 10) | (tail - 0xDC00)) + 0x10000;
      // The second escape is six bytes long. If it is not a tail surrogate, last stays put and the
      // caller decodes that escape on its own.
      last += 6;
    }
  }
  AppendCodePoint(code_point, output);
  return last;
}

// An unknown letter yields '?', so an escape that the scanner reported as invalid still decodes to
// one byte.
char SimpleEscapeValue(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\\':
    case '?':
    case '\'':
    case '"':
      return c;
    default:
      return '?';
  }
}

}  // namespace

Tokenizer::Tokenizer(ZeroCopyInputStream* stream, ErrorCollector* error_sink)
    : stream_(stream), error_sink_(error_sink) {
  RefillChunk();
}

Tokenizer::~Tokenizer() {
  // Gives back the unread bytes, the lookahead byte among them, so the stream ends up right behind
  // the last consumed byte. After the end of input both fields are 0 and nothing is backed up.
  if (chunk_size_ > chunk_pos_) stream_->BackUp(chunk_size_ - chunk_pos_);
}

void Tokenizer::RefillChunk() {
  // An open capture refers to the chunk by offset, and the stream may reuse that memory on Next().
  // The tail is therefore copied out first, and the capture goes on from offset 0 of the next
  // chunk.
  if (capture_target_ != nullptr && capture_start_ >= 0) {
    if (capture_start_ < chunk_size_) {
      capture_target_->append(chunk_ + capture_start_, chunk_size_ - capture_start_);
    }
    capture_start_ = 0;
  }
  const void* data = nullptr;
  int size = 0;
  while (stream_->Next(&data, &size)) {
    // Next() may succeed with an empty buffer; such chunks are passed over because chunk_[0] is
    // read below.
    if (size > 0) {
      chunk_ = static_cast<const char*>(data);
      chunk_size_ = size;
      chunk_pos_ = 0;
      lookahead_ = static_cast<unsigned char>(chunk_[0]);
      return;
    }
  }
  // With the size and position at 0, a capture still open at the end appends nothing more and the
  // destructor has nothing to return.
  chunk_ = nullptr;
  chunk_size_ = 0;
  chunk_pos_ = 0;
  stream_failed_ = true;
  lookahead_ = 0;
}

void Tokenizer::PauseCapture() {
  if (capture_target_ != nullptr && capture_start_ >= 0 && chunk_pos_ > capture_start_) {
    capture_target_->append(chunk_ + capture_start_, chunk_pos_ - capture_start_);
  }
  // -1 marks the capture as paused. capture_target_ stays set, so capturing can resume into the
  // same string and leave out what was read in between.
  capture_start_ = -1;
}

void Tokenizer::EndCapture() {
  PauseCapture();
  capture_target_ = nullptr;
}

// Runs before the token's first byte is consumed, so position and capture both start on it. The
// text must be cleared because the swap in the entry points leaves an older token's string here.
void Tokenizer::StartToken() {
  current_token_.text.clear();
  current_token_.line = line_;
  current_token_.column = column_;
  StartCapture(&current_token_.text);
}

void Tokenizer::EndToken() {
  EndCapture();
  current_token_.column_end = column_;
}

void Tokenizer::SetEndToken() {
  current_token_.kind = TOKEN_END;
  current_token_.text.clear();
  current_token_.line = line_;
  current_token_.column = column_;
  current_token_.column_end = column_;
}

void Tokenizer::AddErrorAt(int32_t line, int32_t column, TokenizerFault fault,
                           unsigned char byte) {
  error_sink_->AddError(line, column, TokenizerFaultMessage(fault, byte));
}

Tokenizer::CommentKind Tokenizer::DetectCommentStart() {
  if (comment_mode_ == COMMENTS_HASH) return TryConsume('#') ? LINE_COMMENT : NO_COMMENT;
  if (comment_mode_ != COMMENTS_SLASH || lookahead_ != '/') return NO_COMMENT;
  StepChar();
  if (TryConsume('*')) return BLOCK_COMMENT;
  if (TryConsume('/')) return LINE_COMMENT;
  // A lone slash is a symbol, already consumed.
  current_token_.kind = TOKEN_SYMBOL;
  current_token_.text.assign(1, '/');
  current_token_.line = line_;
  current_token_.column = column_ - 1;
  current_token_.column_end = column_;
  return SLASH_IS_TOKEN;
}

void Tokenizer::SkipLineComment(std::string* content) {
  if (content != nullptr) StartCapture(content);
  while (lookahead_ != 0 && lookahead_ != '\n') StepChar();
  // The newline is captured as well, so line comments that NextTokenWithComments joins keep their
  // line breaks. At the end of input there is none to take.
  TryConsume('\n');
  if (content != nullptr) EndCapture();
}

void Tokenizer::SkipBlockComment(std::string* content) {
  const int32_t start_line = line_;
  // Both bytes of the opener are already consumed and sit on one line, so two columns back is
  // where the comment began.
  const int32_t start_column = column_ - 2;
  if (content != nullptr) StartCapture(content);
  while (true) {
    while (lookahead_ != 0 && lookahead_ != '*' && lookahead_ != '/' && lookahead_ != '\n') {
      StepChar();
    }
    if (TryConsume('\n')) {
      // Leave out the indentation and the "*" that continuation lines
      // usually begin with.
      if (content != nullptr) PauseCapture();
      while (LookaheadIsWhitespaceNoNewline()) StepChar();
      if (TryConsume('*') && TryConsume('/')) break;
      if (content != nullptr) ResumeCapture();
    } else if (TryConsume('*')) {
      if (TryConsume('/')) {
        if (content != nullptr) {
          EndCapture();
          if (content->size() >= 2) content->resize(content->size() - 2);
        }
        break;
      }
    } else if (TryConsume('/')) {
      // The "*" stays unread so that "/*/" still ends the comment.
      if (lookahead_ == '*') {
        AddError(TokenizerFault::kNestedBlockComment);
      }
    } else {
      AddError(TokenizerFault::kUnterminatedBlockComment);
      // The second report points at the opener, which may be far above the place where input ran
      // out.
      AddErrorAt(start_line, start_column, TokenizerFault::kBlockCommentStart);
      break;
    }
  }
  if (content != nullptr) EndCapture();
}

void Tokenizer::SkipControlCharacters() {
  // Bytes below 32, whitespace among them, and NUL bytes that are not the
  // end of input: one report covers the whole run.
  while (!stream_failed_ && lookahead_ < 32) StepChar();
}

// Expects the opening quote to be consumed already. It only checks the form and moves past the
// string; decoding is left to ParseStringAppend, which works on the raw captured text.
void Tokenizer::ScanString(unsigned char delimiter) {
  while (true) {
    switch (lookahead_) {
      case 0:
        AddError(TokenizerFault::kUnterminatedString);
        return;
      case '\n':
        if (!multiline_strings_) {
          AddError(TokenizerFault::kStringCrossesLine);
          // The newline stays unread, so the string token ends on its own line and scanning goes
          // on with the next line.
          return;
        }
        StepChar();
        break;
      case '\\': {
        // The byte after a backslash is handled here and not by the outer loop, which is why an
        // escaped quote does not end the string.
        StepChar();
        switch (lookahead_) {
          case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v':
          case '\\': case '?': case '\'': case '"':
            StepChar();
            break;
          case 'x':
            StepChar();
            if (LookaheadIs(kHexBit)) {
              StepChar();
            } else {
              // After a bad escape the offending byte is left unread, here and in the cases below.
              // The outer loop then treats it normally, so a closing quote still closes the
              // string.
              AddError(TokenizerFault::kHexEscapeDigits);
            }
            break;
          case 'u':
            StepChar();
            for (int i = 0; i < 4; ++i) {
              if (!LookaheadIs(kHexBit)) {
                AddError(TokenizerFault::kShortUnicodeEscapeDigits);
                break;
              }
              StepChar();
            }
            break;
          case 'U': {
            StepChar();
            // At most U+10FFFF: "00", then "0" or "1", then five hex digits.
            bool valid = TryConsume('0') && TryConsume('0') && (TryConsume('0') || TryConsume('1'));
            // Three digits are consumed by now, and five more make the eight that \U takes. The
            // loop stops at the first byte that does not fit, without consuming it.
            for (int i = 0; valid && i < 5; ++i) {
              valid = LookaheadIs(kHexBit);
              if (valid) StepChar();
            }
            if (!valid) {
              AddError(TokenizerFault::kLongUnicodeEscapeDigits);
            }
            break;
          }
          default:
            if (LookaheadIs(kOctalBit)) {
              // Only the first digit is checked; the others read as plain bytes.
              StepChar();
            } else {
              AddError(TokenizerFault::kInvalidEscape);
            }
            break;
        }
        break;
      }
      default:
        if (lookahead_ == delimiter) {
          StepChar();
          return;
        }
        StepChar();
        break;
    }
  }
}

// The caller has consumed the first digit, or the point and one digit. A leading zero selects hex
// before 'x' and octal before another digit; "0", "0.5" and "0e1" fall through to the decimal
// branch. A fault is reported but a token kind is still returned.
Tokenizer::TokenKind Tokenizer::ScanNumber(bool started_with_zero, bool started_with_dot) {
  bool is_float = started_with_dot;
  if (started_with_zero && (lookahead_ == 'x' || lookahead_ == 'X')) {
    StepChar();
    if (LookaheadIs(kHexBit)) {
      ConsumeWhile(kHexBit);
    } else {
      AddError(TokenizerFault::kHexNumberDigits);
    }
  } else if (started_with_zero && LookaheadIs(kDigitBit)) {
    // For "019" this takes the 1 and stops at the 9, which is reported; the remaining digits are
    // then consumed so that the token stays in one piece.
    ConsumeWhile(kOctalBit);
    if (LookaheadIs(kDigitBit)) {
      AddError(TokenizerFault::kLeadingZeroNotOctal);
      ConsumeWhile(kDigitBit);
    }
  } else {
    ConsumeWhile(kDigitBit);
    // A number that began with a point has used up its only one, so in ".5.2" the second point is
    // left for the check at the end.
    if (!started_with_dot && TryConsume('.')) {
      is_float = true;
      ConsumeWhile(kDigitBit);
    }
    if (TryConsume('e') || TryConsume('E')) {
      is_float = true;
      // At most one sign is taken: '+' is tried only when there was no '-'.
      if (!TryConsume('-')) TryConsume('+');
      if (LookaheadIs(kDigitBit)) {
        ConsumeWhile(kDigitBit);
      } else {
        AddError(TokenizerFault::kExponentDigits);
      }
    }
    if (allow_f_suffix_ && (TryConsume('f') || TryConsume('F'))) is_float = true;
  }

  if (LookaheadIs(kLetterBit) && space_after_number_) {
    AddError(TokenizerFault::kLetterAfterNumber);
  } else if (lookahead_ == '.') {
    // The decimal branch takes its first point itself, so a point left over after a float is a
    // second one, as in "1.2.3". After an integer it can only follow hex or octal digits, as in
    // "0x1.5".
    AddError(is_float ? TokenizerFault::kSecondDecimalPoint
                      : TokenizerFault::kPointAfterHexOrOctal);
  }
  return is_float ? TOKEN_FLOAT : TOKEN_INTEGER;
}

// Runs between StartToken and EndToken, which record text and position; this part sets the kind.
// The test for '0' must precede the general digit test, or hex and octal would be read as decimal.
// What fits no other case becomes a one-byte symbol.
void Tokenizer::ScanTokenBody() {
  const unsigned char first = lookahead_;
  if (first == '"' || first == '\'') {
    StepChar();
    ScanString(first);
    current_token_.kind = TOKEN_STRING;
  } else if (first == '.') {
    StepChar();
    if (LookaheadIs(kDigitBit)) {
      StepChar();
      // Catches input such as "foo.5", where the number's first column equals the identifier's end
      // column. With the point and one digit consumed, column_ - 2 is the column of the point.
      if (previous_token_.kind == TOKEN_IDENTIFIER && previous_token_.line == line_ &&
          previous_token_.column_end == current_token_.column) {
        AddErrorAt(line_, column_ - 2, TokenizerFault::kIdentifierAgainstPoint);
      }
      current_token_.kind = ScanNumber(false, true);
    } else {
      current_token_.kind = TOKEN_SYMBOL;
    }
  } else if (first == '0') {
    StepChar();
    current_token_.kind = ScanNumber(true, false);
  } else if (LookaheadIs(kDigitBit)) {
    StepChar();
    current_token_.kind = ScanNumber(false, false);
  } else if (LookaheadIs(kLetterBit)) {
    StepChar();
    ConsumeWhile(kLetterBit | kDigitBit);
    current_token_.kind = TOKEN_IDENTIFIER;
  } else {
    if (first >= 0x80) {
      AddErrorAt(line_, column_, TokenizerFault::kNonAsciiByte, first);
    }
    StepChar();
    current_token_.kind = TOKEN_SYMBOL;
  }
}

// Loops until it has a token or the input ends; false means the end token was set. With a null
// `comments`, comments are skipped without storing their text.
bool Tokenizer::ReadToken(std::vector<CollectedComment>* comments) {
  while (!stream_failed_) {
    SkipWhitespace();
    const int32_t comment_line = line_;
    const CommentKind comment = DetectCommentStart();
    if (comment == SLASH_IS_TOKEN) return true;
    if (comment != NO_COMMENT) {
      std::string* content = nullptr;
      if (comments != nullptr) {
        comments->emplace_back();
        comments->back().start_line = comment_line;
        comments->back().is_line_comment = comment == LINE_COMMENT;
        // The pointer into the vector stays valid because nothing is added until this comment has
        // been scanned.
        content = &comments->back().text;
      }
      if (comment == LINE_COMMENT) {
        SkipLineComment(content);
      } else {
        SkipBlockComment(content);
      }
      // A line comment ends by consuming its newline, so it ends on the
      // line where it started.
      if (comments != nullptr) {
        comments->back().end_line = comment == LINE_COMMENT ? comment_line : line_;
      }
      continue;
    }
    // Skipping whitespace can reach the end of input, where lookahead_ is 0 as well. Without this
    // check the end would be reported as a control character.
    if (stream_failed_) break;
    // A NUL byte here is inside the input: the end was ruled out above.
    if (LookaheadIs(kControlBit) || lookahead_ == 0) {
      AddError(TokenizerFault::kControlCharacters);
      SkipControlCharacters();
      continue;
    }
    StartToken();
    ScanTokenBody();
    EndToken();
    return true;
  }
  SetEndToken();
  return false;
}

bool Tokenizer::NextToken() {
  // Every path below rewrites all of current_token_, so the old previous
  // token's storage can be reused instead of copied.
  std::swap(previous_token_, current_token_);
  // The result is false at the end of input, and calling again then gives another end token.
  return ReadToken(nullptr);
}

void Tokenizer::ReadByteOrderMark() {
  if (lookahead_ != 0xEF) return;
  StepChar();
  // The mark is the byte sequence EF BB BF. When only part of it matches, the bytes already read
  // stay consumed and the fault is reported at the start of the input.
  if (TryConsume(static_cast<char>(0xBB)) && TryConsume(static_cast<char>(0xBF))) {
    // The mark is invisible in an editor: positions start after it.
    column_ = 0;
    return;
  }
  AddErrorAt(0, 0, TokenizerFault::kBadByteOrderMark);
}

bool Tokenizer::NextTokenWithComments(std::string* prev_trailing_comments,
                                      std::vector<std::string>* detached_comments,
                                      std::string* next_leading_comments) {
  if (prev_trailing_comments != nullptr) prev_trailing_comments->clear();
  if (detached_comments != nullptr) detached_comments->clear();
  if (next_leading_comments != nullptr) next_leading_comments->clear();

  if (current_token_.kind == TOKEN_START) ReadByteOrderMark();
  // Has to be read before the swap below, which replaces current_token_.
  const bool has_previous = current_token_.kind != TOKEN_START;
  // Nothing was consumed since the previous token ended.
  const int32_t previous_end_line = line_;

  std::swap(previous_token_, current_token_);
  std::vector<CollectedComment> comments;
  const bool produced = ReadToken(&comments);

  size_t next = 0;
  // A comment that starts on the line where the previous token ended belongs to that token, even
  // when the next token is on that line too. Before the first token there is nothing for it to
  // trail.
  if (has_previous && !comments.empty() && comments[0].start_line == previous_end_line) {
    if (prev_trailing_comments != nullptr) *prev_trailing_comments = std::move(comments[0].text);
    next = 1;
  }

  struct Block {
    std::string text;
    int32_t end_line;
  };
  std::vector<Block> blocks;
  for (size_t i = next; i < comments.size(); ++i) {
    CollectedComment& comment = comments[i];
    // Line comments on adjacent lines form one block, while a block comment always stands alone.
    // Because of i > next, a line comment directly under a trailing one starts its own block.
    const bool continues_block = i > next && comment.is_line_comment &&
                                 comments[i - 1].is_line_comment &&
                                 comment.start_line == comments[i - 1].end_line + 1;
    if (continues_block) {
      blocks.back().text += comment.text;
      blocks.back().end_line = comment.end_line;
    } else {
      blocks.push_back(Block{std::move(comment.text), comment.end_line});
    }
  }
  if (produced && !blocks.empty() && blocks.back().end_line + 1 >= current_token_.line) {
    if (next_leading_comments != nullptr) *next_leading_comments = std::move(blocks.back().text);
    // The block is removed even if the caller passed no string for it, so a leading comment never
    // shows up among the detached ones.
    blocks.pop_back();
  }
  if (detached_comments != nullptr) {
    for (Block& block : blocks) detached_comments->push_back(std::move(block.text));
  }
  return produced;
}

// The prefix picks the base: "0x1F" is 31, "017" is 15, "17" is 17. Text without digits after the
// prefix, or empty text, gives 0 and true. On failure *output is left unchanged.
bool Tokenizer::ParseIntegerText(const std::string& text, uint64_t max_value, uint64_t* output) {
  size_t pos = 0;
  uint64_t base = 10;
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
    // Tests for overflow before computing. With max_value 255 and text "256", value is 25 and
    // digit 6: (255 - 6) / 10 is 24, so it fails, while "255" gives 25 and passes. Checking digit
    // > max_value first keeps the subtraction from wrapping.
    if (digit > max_value || value > (max_value - digit) / base) return false;
    value = value * base + digit;
  }
  *output = value;
  return true;
}

double Tokenizer::ParseFloat(const std::string& text) {
  const char* start = text.c_str();
  char* parsed_end = nullptr;
  const double result = StrtodNoLocale(start, &parsed_end);
  const char* end = parsed_end;
  // A bare exponent mark and an "f" suffix are what tokens may end with.
  if (*end == 'e' || *end == 'E') {
    ++end;
    // Lets "1e" and "1e+" through without a log entry: the scanner has reported them already, and
    // their value is what precedes the mark.
    if (*end == '-' || *end == '+') ++end;
  }
  if (*end == 'f' || *end == 'F') ++end;
  // A minus sign is scanned as a symbol of its own, so a float token cannot start with one. A
  // mismatch is only logged; the value parsed so far is still returned.
  if (end != start + text.size() || (!text.empty() && text[0] == '-')) {
    TVX_LOG_AT(ERROR, 923)
        .AppendText(" Tokenizer::ParseFloat() passed text that could not have been "
                    "tokenized as a float: ")
        .AppendString(EscapeBytesCStyle(text));
  }
  return result;
}

// Appends without clearing, so adjacent string tokens can be joined in one output. It does not
// fail on malformed escapes, and text without a closing quote is decoded to its end.
void Tokenizer::ParseStringAppend(const std::string& text, std::string* output) {
  if (text.empty()) {
    TVX_LOG_AT(ERROR, 1044)
        .AppendText(" Tokenizer::ParseStringAppend() passed text that could not have been "
                    "tokenized as a string: ")
        .AppendString(EscapeBytesCStyle(text));
    return;
  }
  // No escape decodes to more bytes than it is spelled with, so this one reservation covers the
  // whole loop.
  if (output->capacity() < output->size() + text.size()) {
    output->reserve(output->size() + text.size());
  }
  const char quote = text[0];
  const size_t size = text.size();
  for (size_t i = 1; i < size; ++i) {
    const char c = text[i];
    // A backslash that is the last byte or stands before a NUL byte starts no escape and is copied
    // as it is.
    if (c == '\\' && i + 1 < size && text[i + 1] != '\0') {
      ++i;
      const char kind = text[i];
      if (IsOctalDigit(kind)) {
        unsigned value = static_cast<unsigned>(kind - '0');
        // Takes up to three octal digits: "\101" goes 1, 8, 65, which is 'A'. Three digits can
        // reach 511, so the mask below keeps the low eight bits and "\777" becomes 255.
        for (int digits = 1; digits < 3 && i + 1 < size && IsOctalDigit(text[i + 1]); ++digits) {
          value = value * 8 + static_cast<unsigned>(text[++i] - '0');
        }
        output->push_back(static_cast<char>(value & 0xFF));
      } else if (kind == 'x') {
        unsigned value = 0;
        // At most two digits are used, so "\x414" is 'A' followed by a plain '4'. With no digit at
        // all the result is a zero byte.
        for (int digits = 0; digits < 2 && i + 1 < size && IsHexDigit(text[i + 1]); ++digits) {
          value = value * 16 + static_cast<unsigned>(DigitValue(text[++i]));
        }
        output->push_back(static_cast<char>(value));
      } else if (kind == 'u' || kind == 'U') {
        const size_t last = AppendUnicodeEscape(text, i, output);
        // Too few digits: the letter stands for itself and the digits
        // follow as plain bytes.
        if (last == i) output->push_back(kind);
        // Moves to the last byte of the escape, and the loop's ++i then steps past it. After a
        // failed escape last equals i, so nothing is skipped.
        i = last;
      } else {
        output->push_back(SimpleEscapeValue(kind));
      }
    } else if (c == quote && i + 1 == size) {
      // The closing quote.
    } else {
      output->push_back(c);
    }
  }
}

// Accepts ASCII only, and empty text is no identifier. Digits may appear anywhere but first, as
// "9a" would be scanned as a number.
bool Tokenizer::IsIdentifierText(const std::string& text) {
  if (text.empty() || !IsLetter(text[0])) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (!IsLetter(text[i]) && !(text[i] >= '0' && text[i] <= '9')) return false;
  }
  return true;
}

}  // namespace veltra::tarvex::io
