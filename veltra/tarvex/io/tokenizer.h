// Tokenizer: turns text read from a ZeroCopyInputStream into tokens for the
// text-format parser.
//
// The input is read chunk by chunk as the stream lends it and never copied
// whole: a token's text is appended from the lent chunk when the token ends,
// plus once per chunk boundary inside it. Lexical problems go to an
// ErrorCollector with their 0-based line and column and scanning goes on, so
// the caller decides what an error means. The static helpers turn token
// text into values.
#ifndef VELTRA_TARVEX_IO_TOKENIZER_H_
#define VELTRA_TARVEX_IO_TOKENIZER_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/io/tokenizer_faults.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex::io {
// Not `internal`: a nested io::internal would hide veltra::tarvex::internal
// from every header that names it from inside namespace io.
namespace tokenizer_detail {

// Character classes of the tokenizer, over unsigned bytes.
inline constexpr uint8_t kWhitespaceBit = 1;  // space \t \n \v \f \r
inline constexpr uint8_t kLetterBit = 2;      // A-Z a-z _
inline constexpr uint8_t kDigitBit = 4;       // 0-9
inline constexpr uint8_t kOctalBit = 8;       // 0-7
inline constexpr uint8_t kHexBit = 16;        // 0-9 a-f A-F
inline constexpr uint8_t kControlBit = 32;    // 1-31 but not whitespace

constexpr std::array<uint8_t, 256> MakeTokenizerCharClass() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool whitespace =
        c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    uint8_t bits = whitespace ? kWhitespaceBit : 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') bits |= kLetterBit;
    if (c >= '0' && c <= '9') bits |= kDigitBit | kHexBit;
    if (c >= '0' && c <= '7') bits |= kOctalBit;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= kHexBit;
    if (c >= 1 && c <= 31 && !whitespace) bits |= kControlBit;
    table[c] = bits;
  }
  return table;
}

inline constexpr std::array<uint8_t, 256> kTokenizerCharClass = MakeTokenizerCharClass();

}  // namespace tokenizer_detail

class Tokenizer {
 public:
  enum TokenKind {
    TOKEN_START = 0,       // nothing read yet
    TOKEN_END = 1,         // end of input, or the stream failed
    TOKEN_IDENTIFIER = 2,  // letter or "_", then letters, digits and "_"
    TOKEN_INTEGER = 3,     // decimal, octal or hexadecimal; never signed
    TOKEN_FLOAT = 4,       // has a decimal point, an exponent or an "f" suffix
    TOKEN_STRING = 5,      // quoted, with quotes and escapes left in the text
    TOKEN_SYMBOL = 6,      // any other single byte
  };

  // A fixed underlying type, so that every other value is valid and means
  // no comments.
  enum CommentMode : int {
    COMMENTS_SLASH = 0,  // "//" to end of line, "/*" to "*/"
    COMMENTS_HASH = 1,   // "#" to end of line
    // Any other value: no comments at all.
  };

  struct Lexeme {
    TokenKind kind = TOKEN_START;
    std::string text;  // the exact source bytes; empty for START and END
    int32_t line = 0;
    int32_t column = 0;      // of the first byte
    int32_t column_end = 0;  // just after the last byte
  };

  static constexpr int32_t kTabWidth = 8;

  // Neither the stream nor the sink is owned; both outlive the tokenizer.
  // Reads the first chunk at once.
  Tokenizer(ZeroCopyInputStream* stream, ErrorCollector* error_sink);
  // Backs the stream up to just after the last consumed byte.
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Options, set before the first NextToken.
  void set_allow_f_suffix(bool allow) { allow_f_suffix_ = allow; }
  void set_comment_mode(CommentMode mode) { comment_mode_ = mode; }
  // When false, "12abc" is two tokens without complaint.
  void set_space_after_number(bool require) { space_after_number_ = require; }
  void set_multiline_strings(bool allow) { multiline_strings_ = allow; }

  const Lexeme& current() const { return current_token_; }
  const Lexeme& previous() const { return previous_token_; }

  // Reads the next token into current() after moving the old one to
  // previous(). False, with TOKEN_END, at the end of input or after a read
  // error, and on every call after that.
  bool NextToken();

  // NextToken that also hands out the comments around the token. A comment
  // that starts on the line where the previous token ends goes to
  // *prev_trailing_comments; the last block of comments that ends on the
  // line of the next token or the line before it goes to
  // *next_leading_comments; every other block goes to *detached_comments.
  // Consecutive line comments on consecutive lines form one block. Any of
  // the outputs may be null. Before the first token, a UTF-8 byte-order
  // mark is skipped and any other leading 0xEF byte is reported.
  bool NextTokenWithComments(std::string* prev_trailing_comments,
                             std::vector<std::string>* detached_comments,
                             std::string* next_leading_comments);

  // The value of an integer token's text: "0x" starts hexadecimal, another
  // leading "0" octal. False on a byte that is no digit of the base, or
  // when the value would exceed max_value.
  static bool ParseIntegerText(const std::string& text, uint64_t max_value, uint64_t* output);
  // The value of a float token's text, which may end in an "f" suffix or a
  // bare exponent mark. Text no float token could have is logged at ERROR;
  // the value read is returned regardless.
  static double ParseFloat(const std::string& text);
  // Appends the bytes a string token's text stands for, quotes removed and
  // escapes resolved. Empty text is logged at ERROR and appends nothing.
  static void ParseStringAppend(const std::string& text, std::string* output);
  // True for a non-empty run of letters, digits and "_" not led by a digit.
  static bool IsIdentifierText(const std::string& text);

 private:
  enum CommentKind { NO_COMMENT, LINE_COMMENT, BLOCK_COMMENT, SLASH_IS_TOKEN };

  // One comment met before a token, for NextTokenWithComments.
  struct CollectedComment {
    std::string text;
    int32_t start_line = 0;
    int32_t end_line = 0;
    bool is_line_comment = false;
  };

  static constexpr uint8_t kWhitespaceBit = tokenizer_detail::kWhitespaceBit;
  static constexpr uint8_t kLetterBit = tokenizer_detail::kLetterBit;
  static constexpr uint8_t kDigitBit = tokenizer_detail::kDigitBit;
  static constexpr uint8_t kOctalBit = tokenizer_detail::kOctalBit;
  static constexpr uint8_t kHexBit = tokenizer_detail::kHexBit;
  static constexpr uint8_t kControlBit = tokenizer_detail::kControlBit;
  static constexpr const std::array<uint8_t, 256>& kCharClass = tokenizer_detail::kTokenizerCharClass;

  bool LookaheadIs(uint8_t bits) const { return (kCharClass[lookahead_] & bits) != 0; }
  bool LookaheadIsWhitespaceNoNewline() const {
    return LookaheadIs(kWhitespaceBit) && lookahead_ != '\n';
  }

  // Consumes the lookahead. At the end of input it does nothing.
  void StepChar() {
    if (stream_failed_) return;
    if (lookahead_ == '\n') {
      ++line_;
      column_ = 0;
    } else if (lookahead_ == '\t') {
      column_ += kTabWidth - column_ % kTabWidth;
    } else {
      ++column_;
    }
    if (++chunk_pos_ < chunk_size_) {
      lookahead_ = static_cast<unsigned char>(chunk_[chunk_pos_]);
    } else {
      RefillChunk();
    }
  }
  // `c` is never 0, so the end of input never matches.
  bool TryConsume(char c) {
    if (lookahead_ != static_cast<unsigned char>(c)) return false;
    StepChar();
    return true;
  }
  void ConsumeWhile(uint8_t bits) {
    while (LookaheadIs(bits)) StepChar();
  }

  // Flushes a running capture, then asks the stream for the next non-empty
  // chunk; at the end of the stream the lookahead becomes 0 for good.
  void RefillChunk();

  void StartCapture(std::string* target) {
    capture_target_ = target;
    capture_start_ = chunk_pos_;
  }
  void PauseCapture();                // flush what was captured, keep target
  void ResumeCapture() { capture_start_ = chunk_pos_; }
  void EndCapture();

  void StartToken();
  void EndToken();
  // Reports go through the fault table only, so every text the tokenizer
  // reports is one a caller can tell apart (tokenizer_faults.h).
  void AddError(TokenizerFault fault) { AddErrorAt(line_, column_, fault); }
  void AddErrorAt(int32_t line, int32_t column, TokenizerFault fault, unsigned char byte = 0);

  void SkipWhitespace() { ConsumeWhile(kWhitespaceBit); }
  CommentKind DetectCommentStart();
  void SkipLineComment(std::string* content);
  void SkipBlockComment(std::string* content);
  void SkipControlCharacters();
  void ScanString(unsigned char delimiter);
  TokenKind ScanNumber(bool started_with_zero, bool started_with_dot);
  // Skips blanks and comments and reads one token into current_token_;
  // false at the end. Comments are collected when `comments` is not null.
  bool ReadToken(std::vector<CollectedComment>* comments);
  void ScanTokenBody();
  void SetEndToken();
  void ReadByteOrderMark();

  Lexeme current_token_;
  Lexeme previous_token_;
  ZeroCopyInputStream* stream_;
  ErrorCollector* error_sink_;
  unsigned char lookahead_ = 0;
  const char* chunk_ = nullptr;
  int chunk_size_ = 0;
  int chunk_pos_ = 0;
  bool stream_failed_ = false;
  int32_t line_ = 0;
  int32_t column_ = 0;
  std::string* capture_target_ = nullptr;
  int capture_start_ = -1;
  bool allow_f_suffix_ = false;
  CommentMode comment_mode_ = COMMENTS_SLASH;
  bool space_after_number_ = true;
  bool multiline_strings_ = false;
};

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_TOKENIZER_H_
