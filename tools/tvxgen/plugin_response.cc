/*
 * Decodes a plugin's response in one forward pass. DecodePluginResponse reads a tag, then the
 * value of a field it knows or, through SkipField, a value it drops; DecodeFile runs the same loop
 * over the bytes of one file entry. WireReader holds the unread rest and successful reads shorten
 * it, so each tag must be followed by one read or skip of its value. The first failed read ends
 * the decoding with false.
 */
#include "tools/tvxgen/plugin_response.h"

namespace tvxgen {

namespace {

// Field numbers of plugin/plugin.tvx.
namespace response_tag {
constexpr uint32_t kError = 1, kSupportedFeatures = 2, kFile = 3;
}
namespace file_tag {
constexpr uint32_t kName = 1, kInsertionPoint = 2, kContent = 3;
}

enum WireType : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

// Reads fields off the front of a byte range.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : rest_(bytes) {}

  bool done() const { return rest_.empty(); }

  // Seven bits a byte, lowest first: AC 02 gives 0x2c + (2 << 7) = 300. False when the bytes run
  // out before one with a clear top bit, or when ten in a row have it set.
  bool Varint(uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (rest_.empty()) return false;
      const uint8_t byte = static_cast<uint8_t>(rest_.front());
      rest_.remove_prefix(1);
      *value |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  // A tag: field number (never 0) and wire type.
  bool Tag(uint32_t* number, uint32_t* wire_type) {
    uint64_t tag;
    // The limit keeps the field number within 29 bits. Tag 0x1a, for example, splits into field 3
    // and wire type 2.
    if (!Varint(&tag) || tag > 0xffffffffu) return false;
    *number = static_cast<uint32_t>(tag >> 3);
    *wire_type = static_cast<uint32_t>(tag & 7);
    return *number != 0;
  }

  bool LengthDelimited(std::string_view* value) {
    uint64_t length;
    // Checked before the cut, because substr would quietly shorten a length that is too large and
    // remove_prefix past the end is undefined.
    if (!Varint(&length) || length > rest_.size()) return false;
    *value = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return true;
  }

  bool Skip(size_t count) {
    if (count > rest_.size()) return false;
    rest_.remove_prefix(count);
    return true;
  }

  // Skips the value of a field this reader does not know, groups included
  // (counted, not recursed into, so nesting depth costs no stack).
  bool SkipField(uint32_t number, uint32_t wire_type) {
    // Numbers of the groups entered and not yet left, innermost last. An end tag must match the
    // last one, and the skip is over once the list is empty: for a plain field, right after its
    // value.
    std::vector<uint32_t> open_groups;
    for (;;) {
      uint64_t ignored;
      std::string_view ignored_bytes;
      switch (wire_type) {
        case kVarint:
          if (!Varint(&ignored)) return false;
          break;
        case kFixed64:
          if (!Skip(8)) return false;
          break;
        case kLengthDelimited:
          if (!LengthDelimited(&ignored_bytes)) return false;
          break;
        case kStartGroup:
          open_groups.push_back(number);
          break;
        case kEndGroup:
          if (open_groups.empty() || open_groups.back() != number) return false;
          open_groups.pop_back();
          break;
        case kFixed32:
          if (!Skip(4)) return false;
          break;
        default:
          return false;
      }
      if (open_groups.empty()) return true;
      if (!Tag(&number, &wire_type)) return false;
    }
  }

 private:
  std::string_view rest_;
};

bool DecodeFile(std::string_view bytes, PluginOutputFile* file) {
  WireReader in(bytes);
  while (!in.done()) {
    uint32_t number, wire_type;
    if (!in.Tag(&number, &wire_type)) return false;
    std::string* target = nullptr;
    // A known number with another wire type leaves target null and is skipped like an unknown
    // field.
    if (wire_type == kLengthDelimited) {
      if (number == file_tag::kName) target = &file->name;
      if (number == file_tag::kContent) target = &file->content;
      if (number == file_tag::kInsertionPoint) {
        target = &file->insertion_point;
        file->has_insertion_point = true;
      }
    }
    if (target == nullptr) {
      if (!in.SkipField(number, wire_type)) return false;
      continue;
    }
    std::string_view value;
    if (!in.LengthDelimited(&value)) return false;
    // When a field comes twice, the later text replaces the earlier.
    target->assign(value);
  }
  return true;
}

}  // namespace

// On failure the response keeps what was decoded before the bad field.
bool DecodePluginResponse(std::string_view bytes, PluginResponse* response, std::string* error) {
  *response = PluginResponse();
  WireReader in(bytes);
  while (!in.done()) {
    uint32_t number, wire_type;
    if (!in.Tag(&number, &wire_type)) {
      *error = "malformed response: bad tag";
      return false;
    }
    if (number == response_tag::kError && wire_type == kLengthDelimited) {
      std::string_view value;
      if (!in.LengthDelimited(&value)) {
        *error = "malformed response: error text runs past the end";
        return false;
      }
      response->error.assign(value);
      response->has_error = true;
    } else if (number == response_tag::kSupportedFeatures && wire_type == kVarint) {
      if (!in.Varint(&response->supported_features)) {
        *error = "malformed response: bad feature bits";
        return false;
      }
    } else if (number == response_tag::kFile && wire_type == kLengthDelimited) {
      std::string_view value;
      PluginOutputFile file;
      // The entry is not in the list yet, so the size in the message is its index, counted from 0.
      if (!in.LengthDelimited(&value) || !DecodeFile(value, &file)) {
        *error = "malformed response: bad file entry " + std::to_string(response->files.size());
        return false;
      }
      response->files.push_back(std::move(file));
    } else if (!in.SkipField(number, wire_type)) {
      *error = "malformed response: bad field " + std::to_string(number);
      return false;
    }
  }
  return true;
}

}  // namespace tvxgen
