// The UTF-8 state table, its scanners and the UTF-8 helpers.
#include "veltra/tarvex/utf8_validity.h"

#include <array>
#include <bit>
#include <cstddef>

namespace veltra::tarvex {
namespace {

// Rows of the state table. The start row begins each character; the others
// say how many continuation bytes are still due and which range the next
// one must lie in (the narrow ranges rule out overlong forms, surrogates and
// code points above U+10FFFF).
enum Utf8Row : uint8_t {
  kStart = 0,
  kOneMore = 1,        // 80..BF, then done
  kTwoMore = 2,        // 80..BF, then kOneMore
  kAfterE0 = 3,        // A0..BF: no overlong three-byte forms
  kAfterED = 4,        // 80..9F: no surrogates
  kThreeMore = 5,      // 80..BF, then kTwoMore
  kAfterF0 = 6,        // 90..BF: no overlong four-byte forms
  kAfterF4 = 7,        // 80..8F: nothing above U+10FFFF
  kRowCount = 8,
};

constexpr int kEntryShift = 8;
constexpr int kRowSize = 1 << kEntryShift;

using StateTable = std::array<uint8_t, kRowCount * kRowSize>;

constexpr StateTable BuildStateTable() {
  StateTable table{};
  for (auto& entry : table) entry = kUtf8ExitIllegal;
  auto set = [&table](Utf8Row row, int first, int last, uint8_t next) {
    for (int byte = first; byte <= last; ++byte) table[row * kRowSize + byte] = next;
  };
  set(kStart, 0x00, 0x7F, kStart);
  set(kStart, 0xC0, 0xC1, kUtf8ExitReject);  // Could only start overlong forms.
  set(kStart, 0xC2, 0xDF, kOneMore);
  set(kStart, 0xE0, 0xE0, kAfterE0);
  set(kStart, 0xE1, 0xEC, kTwoMore);
  set(kStart, 0xED, 0xED, kAfterED);
  set(kStart, 0xEE, 0xEF, kTwoMore);
  set(kStart, 0xF0, 0xF0, kAfterF0);
  set(kStart, 0xF1, 0xF3, kThreeMore);
  set(kStart, 0xF4, 0xF4, kAfterF4);
  set(kStart, 0xF5, 0xFF, kUtf8ExitReject);  // Beyond U+10FFFF.
  set(kOneMore, 0x80, 0xBF, kStart);
  set(kTwoMore, 0x80, 0xBF, kOneMore);
  set(kAfterE0, 0xA0, 0xBF, kOneMore);
  set(kAfterED, 0x80, 0x9F, kOneMore);
  set(kThreeMore, 0x80, 0xBF, kTwoMore);
  set(kAfterF0, 0x90, 0xBF, kTwoMore);
  set(kAfterF4, 0x80, 0x8F, kTwoMore);
  return table;
}

constexpr StateTable kStateTable = BuildStateTable();

constexpr std::array<uint8_t, 256> kFastState = [] {
  std::array<uint8_t, 256> fast{};
  for (int byte = 0x80; byte < 256; ++byte) fast[byte] = 1;
  return fast;
}();

constexpr Utf8ScanObject kAcceptScan = {
    /*state0=*/0,
    /*state0_size=*/kRowSize,
    /*total_size=*/kRowCount * kRowSize,
    /*entry_shift=*/kEntryShift,
    /*bytes_per_entry=*/1,
    /*losub=*/0x20202020,
    /*hiadd=*/0,
    /*state_table=*/kStateTable.data(),
    /*fast_state=*/kFastState.data(),
};

bool PlainAsciiWord(const Utf8ScanObject& scan, uint32_t word) {
  return (((word - scan.losub) | (word + scan.hiadd)) & 0x80808080u) == 0;
}

// Skips bytes below 0x80 eight at a time, then one by one.
const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

}  // namespace

const Utf8ScanObject& Utf8AcceptScanObject() { return kAcceptScan; }

int Utf8Scan(const Utf8ScanObject& scan, const char* text, int32_t length, int32_t* consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = begin + (length > 0 ? length : 0);
  const unsigned char* p = begin;
  for (;;) {
    // Skip the bytes that leave the walk in the start row: two 32-bit word
    // tests per 8 bytes, and a table lookup per byte only where they fail.
    while (p < end) {
      if (end - p >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        if (PlainAsciiWord(scan, low) && PlainAsciiWord(scan, high)) {
          p += 8;
          continue;
        }
      }
      const unsigned char* block_end = end - p >= 8 ? p + 8 : end;
      while (p < block_end && scan.fast_state[*p] == 0) ++p;
      if (p < block_end) break;
    }
    if (p == end) {
      *consumed = static_cast<int32_t>(end - begin);
      return kUtf8ExitOk;
    }
    // Walk one character through the state table.
    const unsigned char* const character = p;
    uint32_t row = scan.state0;
    do {
      const uint8_t next = scan.state_table[row + *p++];
      if (next >= kUtf8ExitIllegal) {
        *consumed = static_cast<int32_t>(character - begin);
        return next;
      }
      row = static_cast<uint32_t>(next) << scan.entry_shift;
    } while (row != scan.state0 && p < end);
    if (row != scan.state0) {
      // The span ends inside a character.
      *consumed = static_cast<int32_t>(character - begin);
      return kUtf8ExitIllegal;
    }
  }
}

int Utf8ScanFastAscii(const Utf8ScanObject& scan, const char* text, int32_t length,
                      int32_t* consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = begin + (length > 0 ? length : 0);
  const unsigned char* p = SkipAscii(begin, end);
  const int32_t skipped = static_cast<int32_t>(p - begin);
  int32_t rest = 0;
  const int result = Utf8Scan(scan, text + skipped, static_cast<int32_t>(end - p), &rest);
  *consumed = skipped + rest;
  return result;
}

namespace internal {
namespace {

// A branch-free validator: a shift-based automaton. Each state is a bit
// offset (a multiple of 6) into a 64-bit word, and the word kept for a byte
// holds, at each state's offset, the state that byte leads to. One load and
// one shift per byte, with no branch that depends on the text, which matters
// because text mixing one- to four-byte characters makes a lead-byte switch
// mispredict on most characters.
enum ShiftState : unsigned {
  kAccept = 0,       // between characters
  kReject = 6,       // absorbing
  kNeedOne = 12,     // 80..BF, then done
  kNeedTwo = 18,     // 80..BF, then kNeedOne
  kNeedThree = 24,   // 80..BF, then kNeedTwo
  kAfterE0S = 30,    // A0..BF: no overlong three-byte forms
  kAfterEDS = 36,    // 80..9F: no surrogates
  kAfterF0S = 42,    // 90..BF: no overlong four-byte forms
  kAfterF4S = 48,    // 80..8F: nothing above U+10FFFF
};

constexpr unsigned NextShiftState(unsigned state, unsigned byte) {
  const bool cont = byte >= 0x80 && byte <= 0xBF;
  switch (state) {
    case kAccept:
      if (byte < 0x80) return kAccept;
      if (byte >= 0xC2 && byte <= 0xDF) return kNeedOne;
      if (byte == 0xE0) return kAfterE0S;
      if (byte == 0xED) return kAfterEDS;
      if (byte >= 0xE1 && byte <= 0xEF) return kNeedTwo;
      if (byte == 0xF0) return kAfterF0S;
      if (byte >= 0xF1 && byte <= 0xF3) return kNeedThree;
      if (byte == 0xF4) return kAfterF4S;
      return kReject;
    case kNeedOne:
      return cont ? kAccept : kReject;
    case kNeedTwo:
      return cont ? kNeedOne : kReject;
    case kNeedThree:
      return cont ? kNeedTwo : kReject;
    case kAfterE0S:
      return byte >= 0xA0 && byte <= 0xBF ? kNeedOne : kReject;
    case kAfterEDS:
      return byte >= 0x80 && byte <= 0x9F ? kNeedOne : kReject;
    case kAfterF0S:
      return byte >= 0x90 && byte <= 0xBF ? kNeedTwo : kReject;
    case kAfterF4S:
      return byte >= 0x80 && byte <= 0x8F ? kNeedTwo : kReject;
    default:
      return kReject;
  }
}

constexpr std::array<uint64_t, 256> MakeShiftTable() {
  std::array<uint64_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint64_t word = 0;
    for (unsigned state = 0; state <= kAfterF4S; state += 6) {
      word |= static_cast<uint64_t>(NextShiftState(state, byte)) << state;
    }
    table[byte] = word;
  }
  return table;
}

constexpr std::array<uint64_t, 256> kShiftTable = MakeShiftTable();

}  // namespace

bool Utf8WellFormedNonAscii(const char* text, int32_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + (length > 0 ? length : 0);
  uint64_t state = kAccept;
  // Eight bytes at a time: a word of plain bytes between characters is
  // skipped whole, any other runs through the automaton.
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (state == kAccept && (word & 0x8080808080808080ULL) == 0) {
      p += 8;
      continue;
    }
    for (int i = 0; i < 8; ++i) state = kShiftTable[p[i]] >> (state & 63);
    state &= 63;
    if (state == kReject) return false;
    p += 8;
  }
  for (; p < end; ++p) state = kShiftTable[*p] >> (state & 63);
  return (state & 63) == kAccept;
}
}  // namespace internal

int32_t Utf8ValidPrefixLength(const char* text, int32_t length) {
  int32_t consumed = 0;
  Utf8ScanFastAscii(kAcceptScan, text, length, &consumed);
  return consumed;
}

const char* CoerceToValidUtf8(const char* text, int32_t length, char* dest, char replacement) {
  int32_t consumed = 0;
  if (Utf8ScanFastAscii(kAcceptScan, text, length, &consumed) == kUtf8ExitOk) return text;
  std::memcpy(dest, text, length);
  int32_t position = consumed;
  while (position < length) {
    // `position` holds a byte that cannot start a well-formed character.
    dest[position++] = replacement;
    if (Utf8ScanFastAscii(kAcceptScan, text + position, length - position, &consumed) ==
        kUtf8ExitOk) {
      break;
    }
    position += consumed;
  }
  return dest;
}

int EncodeUtf8Char(uint32_t code_point, char* output) {
  if (code_point < 0x80) {
    output[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    output[0] = static_cast<char>(0xC0 | (code_point >> 6));
    output[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    output[0] = static_cast<char>(0xE0 | (code_point >> 12));
    output[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    output[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  output[0] = static_cast<char>(0xF0 | ((code_point >> 18) & 0x07));
  output[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  output[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  output[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

int Utf8FirstCharLength(const char* text, int32_t length) {
  if (length <= 0) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0xC0) return 1;
  if (first < 0xE0) return 2;
  if (first < 0xF0) return 3;
  if (first < 0xF5) return 4;
  return 1;
}

}  // namespace veltra::tarvex
