// tvxgen's words for the runtime tokenizer's faults: one for every fault, each
// in tvxgen's style, and a text tvxgen has no words for brought to that style.
#include "tools/tvxgen/lexical_faults.h"

#include <gtest/gtest.h>

#include <string>

namespace tvxgen {
namespace {

namespace io = veltra::tarvex::io;

// Walks the fault enum by number, so a fault added to the runtime without words in tvxgen fails
// here.
TEST(LexicalFaultsTest, EveryTokenizerFaultHasWordsInTvxgensStyle) {
  for (int i = 0; i < io::kTokenizerFaultCount; ++i) {
    const auto fault = static_cast<io::TokenizerFault>(i);
    const std::string runtime_text = io::TokenizerFaultMessage(fault, 0x80);
    const LexicalFaultWords words = WordsForLexicalFault(fault);
    EXPECT_TRUE(words.known) << runtime_text;
    // Restyling must leave the words unchanged, which shows that they are already in tvxgen's
    // style.
    EXPECT_EQ(InTvxgenStyle(words.text), words.text) << runtime_text;
    EXPECT_NE(words.text, runtime_text);
  }
}

TEST(LexicalFaultsTest, TextsWithoutWordsAreBroughtToTvxgensStyle) {
  struct Case {
    const char* text;
    const char* styled;
  };
  // Blanks at both ends and the final period go, a period followed by blanks becomes "; ", and
  // each sentence starts in lower case. "UTF-8" keeps its capitals, and the point in "1.5" stays
  // because no blank follows it. A text of only blanks and a period ends up empty.
  const Case cases[] = {
      {"\"/*\" inside block comment.  Block comments cannot be nested.",
       "\"/*\" inside block comment; block comments cannot be nested"},
      {"Tvx file starts with 0xEF but not UTF-8 BOM. Only UTF-8 is accepted for tvx file.",
       "tvx file starts with 0xEF but not UTF-8 BOM; only UTF-8 is accepted for tvx file"},
      {"  Comment started here.", "comment started here"},
      {"Interpreting non ascii codepoint 195.", "interpreting non ascii codepoint 195"},
      {"Expected eight hex digits up to 10ffff for \\U escape sequence",
       "expected eight hex digits up to 10ffff for \\U escape sequence"},
      {"UTF-8 only. ", "UTF-8 only"},
      {"1.5 is no integer.", "1.5 is no integer"},
      {"", ""},
      {" . ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InTvxgenStyle(c.text), c.styled) << c.text;
}

}  // namespace
}  // namespace tvxgen
