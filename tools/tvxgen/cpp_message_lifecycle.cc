// Construction, destruction, Clear, merge, copy, swap, IsInitialized and the
// small virtual operations of a generated message class.
#include <cstdio>
#include <map>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

constexpr char kUfs[] = "::veltra::tarvex::UnknownFieldSet";

std::string UnknownOf(const std::string& object) {
  return object + "internal_metadata_.unknown_fields<" + kUfs + ">(&" + kUfs + "::EmptyInstance)";
}

std::string Bit(const CppMessage& m, const Field& field, const std::string& object) {
  return "(" + object + m.HasWord(field) + " & " + m.HasMask(field) + ") != 0";
}

std::string StringSet(const Field& field, const std::string& value) {
  const std::string member = FieldMember(field);
  if (HasLazyDefault(field)) return member + ".SetLazyDefault(" + value + ", GetArena());";
  return member + ".Set(::veltra::tarvex::internal::ArenaStringPtr::EmptyDefault{}, " + value +
         ", GetArena());";
}

std::string StringValue(const Field& field, const std::string& object) {
  const std::string member = object + FieldMember(field);
  return HasLazyDefault(field) ? member + ".Get(" + LazyDefaultName(field) + ")" : member + ".Get()";
}

// Singular fields grouped into chunks: runs in layout order whose has-bits
// share one byte and that are all zero-default scalars or all other fields.
std::vector<std::vector<const Field*>> ClearChunks(const CppMessage& m) {
  std::vector<std::vector<const Field*>> chunks;
  int last_byte = -1;
  bool last_zero = false;
  for (const Field* field : m.SingularInLayoutOrder()) {
    const int byte = m.HasBit(*field) / 8;
    const bool zero = KindOf(*field) == FieldKind::kScalar && field->default_is_zero;
    if (chunks.empty() || byte != last_byte || zero != last_zero) chunks.emplace_back();
    chunks.back().push_back(field);
    last_byte = byte;
    last_zero = zero;
  }
  return chunks;
}

std::string ChunkMask(const CppMessage& m, const std::vector<const Field*>& chunk) {
  uint32_t mask = 0;
  for (const Field* field : chunk) mask |= 1u << (m.HasBit(*field) % 32);
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%08xu", mask);
  return buffer;
}

int ScalarBytes(const Field& field) {
  if (field.type == FieldType::kBool) return 1;
  const std::string type = ScalarCppType(field);
  return type.find("64") != std::string::npos || type == "double" ? 8 : 4;
}

std::string ZeroFieldsMethods(const CppMessage& m, const std::string& metadata_slot) {
  const std::string& c = m.cls;
  std::string out;
  out += c + "::" + c + "(::veltra::tarvex::Arena* arena, bool message_owns_arena)\n" +
         "    : ::veltra::tarvex::ZeroFieldsBase(arena, message_owns_arena) {}\n\n";
  out += c + "::" + c + "(const " + c + "& from) : ::veltra::tarvex::ZeroFieldsBase() {\n" +
         "  ::veltra::tarvex::ZeroFieldsBase::MergeFromSame(*this, from);\n}\n\n";
  out += c + "* " + c + "::NewInstance() const { return new " + c + "(nullptr, false); }\n\n";
  out += c + "* " + c + "::NewInstanceOnArena(::veltra::tarvex::Arena* arena) const {\n" +
         "  return ::veltra::tarvex::Arena::CreateMaybeMessage<" + c + ">(arena);\n}\n\n";
  out += "::veltra::tarvex::TypeMetadataPair " + c + "::TypeMetadata() const {\n  return " +
         metadata_slot + ";\n}\n\n";
  out += "static constexpr ::veltra::tarvex::CopyMergeRecord " + c + "_copy_merge_record_ = {\n" +
         "    &::veltra::tarvex::ZeroFieldsBase::CopyUnknownFields,\n" +
         "    &::veltra::tarvex::ZeroFieldsBase::MergeFromSame};\n\n";
  out += "const ::veltra::tarvex::CopyMergeRecord* " + c + "::CopyMergeTable() const {\n" +
         "  return &" + c + "_copy_merge_record_;\n}\n\n";
  return out;
}

}  // namespace

std::string EmitLifecycle(const CppMessage& m, const std::string& metadata_slot) {
  if (m.zero_fields) return ZeroFieldsMethods(m, metadata_slot);
  const std::string& c = m.cls;
  const bool ext = HasExtensionRanges(*m.message);
  const std::string self_default = DefaultInstanceName(*m.message) + ".instance";
  std::string out;

  // Arena constructor.
  out += c + "::" + c + "(::veltra::tarvex::Arena* arena, bool message_owns_arena)\n" +
         MemberInitializers(m, "arena, message_owns_arena", "arena") + " {}\n\n";

  // InitFields.
  out += "void " + c + "::InitFields() {\n";
  for (const Field* field : m.SingularInLayoutOrder()) {
    const std::string member = FieldMember(*field);
    switch (KindOf(*field)) {
      case FieldKind::kString:
        out += HasLazyDefault(*field) ? "  " + member + ".UnsafeSetDefault(nullptr);\n"
                                      : "  " + member + ".InitDefault();\n";
        break;
      case FieldKind::kMessage:
      case FieldKind::kGroup:
        out += "  " + member + " = nullptr;\n";
        break;
      default:
        out += "  " + member + " = " + ScalarDefaultExpr(*field) + ";\n";
    }
  }
  out += "}\n\n";

  // Copy constructor: always a heap object.
  out += c + "::" + c + "(const " + c + "& from)\n" + MemberInitializers(m, "", "") + " {\n";
  for (int w = 0; w < m.has_bit_words; ++w) {
    out += "  _has_bits_[" + std::to_string(w) + "] = from._has_bits_[" + std::to_string(w) + "];\n";
  }
  for (const Field* field : m.layout.order) {
    if (field->is_repeated()) out += "  " + FieldMember(*field) + ".MergeFrom(from." + FieldMember(*field) + ");\n";
  }
  out += "  if (from.internal_metadata_.have_unknown_fields()) {\n" +
         std::string("    internal_metadata_.mutable_unknown_fields<") + kUfs +
         ">()->AppendCopiesFrom(\n        " + UnknownOf("from.") + ");\n  }\n";
  if (ext) out += "  _extensions_.MergeFrom(from._extensions_);\n";
  for (const Field* field : m.SingularInLayoutOrder()) {
    const FieldKind kind = KindOf(*field);
    const std::string member = FieldMember(*field);
    const std::string present = PresenceExpr(m, *field, "from.");
    if (kind == FieldKind::kString) {
      out += "  if (" + present + ") " + StringSet(*field, StringValue(*field, "from.")) + "\n";
    } else if (kind == FieldKind::kMessage || kind == FieldKind::kGroup) {
      const std::string sub = QualifiedClassName(SubMessageType(*field));
      out += "  if (" + present + " && from." + member + " != nullptr) " + member + " = new " + sub +
             "(*from." + member + ");\n";
    } else {
      out += "  " + member + " = from." + member + ";\n";
    }
  }
  out += "}\n\n";

  // Destruction.
  out += c + "::~" + c + "() {\n  if (internal_metadata_.arena() == nullptr) {\n    DestroyFields();\n" +
         "    internal_metadata_.Delete<" + kUfs + ">();\n  }\n}\n\n";
  out += "void " + c + "::DestroyFields() {\n";
  bool any_sub = false;
  for (const Field* field : m.SingularInLayoutOrder()) {
    if (KindOf(*field) == FieldKind::kString) {
      out += "  if (!" + FieldMember(*field) + ".IsDefault(" +
             (HasLazyDefault(*field) ? "nullptr" : "::veltra::tarvex::internal::EmptyStringAddress()") +
             ")) " + FieldMember(*field) + ".FreeHeapString();\n";
    } else if (KindOf(*field) != FieldKind::kScalar) {
      any_sub = true;
    }
  }
  if (any_sub) {
    out += "  if (this != &" + self_default + ") {\n";
    for (const Field* field : m.SingularInLayoutOrder()) {
      if (KindOf(*field) == FieldKind::kMessage || KindOf(*field) == FieldKind::kGroup) {
        out += "    delete " + FieldMember(*field) + ";\n";
      }
    }
    out += "  }\n";
  }
  out += "}\n\n";

  // Clear.
  out += "void " + c + "::Clear() {\n";
  if (ext) out += "  _extensions_.Clear();\n";
  for (const Field* field : m.layout.order) {
    if (field->is_repeated()) out += "  " + FieldMember(*field) + ".Clear();\n";
  }
  if (m.has_bits) {
    for (const auto& chunk : ClearChunks(m)) {
      const bool zero = KindOf(*chunk.front()) == FieldKind::kScalar && chunk.front()->default_is_zero;
      int bytes = 0;
      for (const Field* field : chunk) bytes += ScalarBytes(*field);
      const bool test = chunk.size() > 1 && !(zero && bytes <= 4);
      std::string indent = "  ";
      if (test) {
        out += "  if ((" + m.HasWord(*chunk.front()) + " & " + ChunkMask(m, chunk) + ") != 0) {\n";
        indent = "    ";
      }
      for (const Field* field : chunk) {
        const std::string member = FieldMember(*field);
        switch (KindOf(*field)) {
          case FieldKind::kString:
            out += indent + "if (" + Bit(m, *field, "") + ") " + member +
                   (HasLazyDefault(*field)
                        ? ".ClearToLazyDefault(" + LazyDefaultName(*field) + ", GetArena());\n"
                        : ".ClearToEmpty();\n");
            break;
          case FieldKind::kMessage:
          case FieldKind::kGroup:
            out += indent + "if (" + Bit(m, *field, "") + " && " + member + " != nullptr) " + member +
                   "->" + QualifiedClassName(SubMessageType(*field)) + "::Clear();\n";
            break;
          default:
            out += indent + member + " = " + ScalarDefaultExpr(*field) + ";\n";
        }
      }
      if (test) out += "  }\n";
    }
    for (int w = 0; w < m.has_bit_words; ++w) out += "  _has_bits_[" + std::to_string(w) + "] = 0;\n";
  } else {
    for (const Field* field : m.SingularInLayoutOrder()) {
      const std::string member = FieldMember(*field);
      switch (KindOf(*field)) {
        case FieldKind::kString:
          out += "  " + member + ".ClearToEmpty();\n";
          break;
        case FieldKind::kMessage:
        case FieldKind::kGroup:
          out += "  if (GetArena() == nullptr) delete " + member + ";\n  " + member + " = nullptr;\n";
          break;
        default:
          out += "  " + member + " = " + ScalarDefaultExpr(*field) + ";\n";
      }
    }
  }
  out += "  if (internal_metadata_.have_unknown_fields()) {\n" +
         std::string("    internal_metadata_.mutable_unknown_fields<") + kUfs + ">()->RemoveAll();\n  }\n";
  out += "}\n\n";

  // MergeFromSame.
  out += "void " + c + "::MergeFromSame(const " + c + "& from) {\n";
  out += "  if (&from == this) {\n    // Merging a message into itself: merge a copy.\n    const " + c +
         " copy(from);\n    MergeFromSame(copy);\n    return;\n  }\n";
  for (const Field* field : m.layout.order) {
    if (field->is_repeated()) out += "  " + FieldMember(*field) + ".MergeFrom(from." + FieldMember(*field) + ");\n";
  }
  auto merge_one = [&](const Field& field, const std::string& indent) {
    const std::string member = FieldMember(field);
    switch (KindOf(field)) {
      case FieldKind::kString:
        return indent + StringSet(field, StringValue(field, "from.")) + "\n";
      case FieldKind::kMessage:
      case FieldKind::kGroup: {
        const Message& sub_type = SubMessageType(field);
        const std::string sub = QualifiedClassName(sub_type);
        return indent + "if (" + member + " == nullptr) " + member +
               " = ::veltra::tarvex::Arena::CreateMaybeMessage<" + sub + ">(GetArena());\n" + indent +
               member + "->MergeFromSame(from." + member + " != nullptr ? *from." + member + " : " +
               QualifiedDefaultInstance(sub_type) + ");\n";
      }
      default:
        return indent + member + " = from." + member + ";\n";
    }
  };
  if (m.has_bits) {
    std::map<int, std::vector<const Field*>> groups;
    for (const Field* field : m.SingularInLayoutOrder()) groups[m.HasBit(*field) / 8].push_back(field);
    for (const auto& [byte, fields] : groups) {
      const int word = byte / 4;
      char mask[32];
      std::snprintf(mask, sizeof(mask), "0x%08xu", 0xffu << ((byte % 4) * 8));
      out += "  if ((from._has_bits_[" + std::to_string(word) + "] & " + mask + ") != 0) {\n";
      for (const Field* field : fields) {
        out += "    if (" + Bit(m, *field, "from.") + ") {\n" + merge_one(*field, "      ") + "    }\n";
      }
      out += "  }\n";
    }
    for (int w = 0; w < m.has_bit_words; ++w) {
      out += "  _has_bits_[" + std::to_string(w) + "] |= from._has_bits_[" + std::to_string(w) + "];\n";
    }
  } else {
    for (const Field* field : m.SingularInLayoutOrder()) {
      out += "  if (" + PresenceExpr(m, *field, "from.") + ") {\n" + merge_one(*field, "    ") + "  }\n";
    }
  }
  if (ext) out += "  _extensions_.MergeFrom(from._extensions_);\n";
  out += "  if (from.internal_metadata_.have_unknown_fields()) {\n" +
         std::string("    internal_metadata_.mutable_unknown_fields<") + kUfs +
         ">()->AppendCopiesFrom(\n        " + UnknownOf("from.") + ");\n  }\n";
  out += "}\n\n";

  out += "void " + c + "::CopyFrom(const " + c + "& from) {\n  if (&from == this) return;\n" +
         "  Clear();\n  MergeFromSame(from);\n}\n\n";
  out += "void " + c + "::MergeThunk(::veltra::tarvex::Message& to, const ::veltra::tarvex::Message& from) {\n" +
         "  static_cast<" + c + "&>(to).MergeFromSame(static_cast<const " + c + "&>(from));\n}\n\n";
  out += "static constexpr ::veltra::tarvex::CopyMergeRecord " + c + "_copy_merge_record_ = {\n" +
         "    &::veltra::tarvex::Message::ClearThenMerge, &" + c + "::MergeThunk};\n\n";
  out += "const ::veltra::tarvex::CopyMergeRecord* " + c + "::CopyMergeTable() const {\n" +
         "  return &" + c + "_copy_merge_record_;\n}\n\n";

  // IsInitialized.
  out += "bool " + c + "::IsInitialized() const {\n";
  if (ext) out += "  if (!_extensions_.IsInitialized()) return false;\n";
  {
    std::map<int, uint32_t> required;
    for (const Field* field : m.Required()) required[m.HasBit(*field) / 32] |= 1u << (m.HasBit(*field) % 32);
    for (const auto& [word, mask] : required) {
      char buffer[128];
      std::snprintf(buffer, sizeof(buffer),
                    "  if ((_has_bits_[%d] & 0x%08xu) != 0x%08xu) return false;\n", word, mask, mask);
      out += buffer;
    }
  }
  for (const Field* field : m.layout.order) {
    if (KindOf(*field) != FieldKind::kMessage && KindOf(*field) != FieldKind::kGroup) continue;
    const Message& sub_type = SubMessageType(*field);
    if (!CanBeUninitialized(sub_type)) continue;
    const std::string sub = QualifiedClassName(sub_type);
    const std::string member = FieldMember(*field);
    if (field->is_repeated()) {
      out += "  for (int i = " + member + ".Size() - 1; i >= 0; --i) {\n    if (!" + member +
             ".Get(i)." + sub + "::IsInitialized()) return false;\n  }\n";
    } else {
      out += "  if (" + PresenceExpr(m, *field, "") + " && " + member + " != nullptr && !" + member + "->" +
             sub + "::IsInitialized()) return false;\n";
    }
  }
  out += "  return true;\n}\n\n";

  // SwapContents: the members are exchanged only between messages of the
  // same arena (or both on the heap); otherwise each would end up owning
  // memory of the other's arena, so the contents are copied across instead.
  out += "void " + c + "::SwapContents(" + c + "* other) {\n  if (other == this) return;\n";
  out += "  if (GetArena() != other->GetArena()) {\n    " + c + " copy(*this);\n" +
         "    CopyFrom(*other);\n    other->CopyFrom(copy);\n    return;\n  }\n";
  out += "  if (internal_metadata_.have_unknown_fields() || other->internal_metadata_.have_unknown_fields()) {\n" +
         std::string("    internal_metadata_.mutable_unknown_fields<") + kUfs + ">()->Swap(\n" +
         "        other->internal_metadata_.mutable_unknown_fields<" + kUfs + ">());\n  }\n";
  if (ext) out += "  _extensions_.SwapStorage(&other->_extensions_);\n";
  for (int w = 0; w < m.has_bit_words; ++w) {
    out += "  std::swap(_has_bits_[" + std::to_string(w) + "], other->_has_bits_[" + std::to_string(w) + "]);\n";
  }
  for (const Field* field : m.layout.order) {
    const std::string member = FieldMember(*field);
    if (field->is_repeated()) {
      out += "  " + member + ".UnsafeArenaSwap(&other->" + member + ");\n";
    } else {
      out += "  std::swap(" + member + ", other->" + member + ");\n";
    }
  }
  out += "}\n\n";

  out += c + "* " + c + "::NewInstance() const { return new " + c + "(nullptr, false); }\n\n";
  out += c + "* " + c + "::NewInstanceOnArena(::veltra::tarvex::Arena* arena) const {\n" +
         "  return ::veltra::tarvex::Arena::CreateMaybeMessage<" + c + ">(arena);\n}\n\n";
  out += "::veltra::tarvex::TypeMetadataPair " + c + "::TypeMetadata() const {\n  return " +
         metadata_slot + ";\n}\n\n";
  return out;
}

}  // namespace tvxgen
