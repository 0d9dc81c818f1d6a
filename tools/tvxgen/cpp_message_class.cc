// The class declaration of a generated message type and its inline field
// accessors.
#include <algorithm>
#include <cstdio>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

CppMessage::CppMessage(const MessageLayout& l)
    : message(l.message), file(l.message->file), layout(l), cls(ClassName(*l.message)) {
  tvx3 = IsTvx3(*file);
  has_bits = !layout.has_bits.empty();
  int singular = 0;
  for (const Field& field : message->fields) singular += field.is_repeated() ? 0 : 1;
  has_bit_words = has_bits ? (singular + 31) / 32 : 0;
  message_set = IsMessageSet(*message);
  zero_fields = IsZeroFieldsType(*message);
}

int CppMessage::HasBit(const Field& field) const {
  if (!has_bits) return -1;
  return layout.has_bits[static_cast<size_t>(&field - message->fields.data())];
}

std::string CppMessage::HasWord(const Field& field) const {
  return "_has_bits_[" + std::to_string(HasBit(field) / 32) + "]";
}

std::string CppMessage::HasMask(const Field& field) const {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%08xu", 1u << (HasBit(field) % 32));
  return buffer;
}

std::vector<const Field*> CppMessage::SingularInLayoutOrder() const {
  std::vector<const Field*> out;
  for (const Field* field : layout.order) {
    if (!field->is_repeated()) out.push_back(field);
  }
  return out;
}

std::vector<const Field*> CppMessage::ByNumber() const {
  std::vector<const Field*> out;
  for (const Field& field : message->fields) out.push_back(&field);
  std::stable_sort(out.begin(), out.end(),
                   [](const Field* a, const Field* b) { return a->number < b->number; });
  return out;
}

std::vector<const Field*> CppMessage::Required() const {
  std::vector<const Field*> out;
  for (const Field* field : layout.order) {
    if (field->label == Label::kRequired) out.push_back(field);
  }
  return out;
}

std::string PresenceExpr(const CppMessage& m, const Field& field, const std::string& object) {
  const std::string member = object + FieldMember(field);
  if (m.has_bits) {
    return "(" + object + m.HasWord(field) + " & " + m.HasMask(field) + ") != 0";
  }
  switch (KindOf(field)) {
    case FieldKind::kString:
      return "!" + member + ".Get().empty()";
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      return member + " != nullptr";
    default:
      if (field.type == FieldType::kBool) return member;
      if (field.type == FieldType::kFloat || field.type == FieldType::kDouble) {
        // Any bit set, so that -0.0 counts as present.
        return "!::veltra::tarvex::internal::IsZeroBits(" + member + ")";
      }
      return member + " != 0";
  }
}

namespace {

constexpr char kNs[] = "::veltra::tarvex::";
constexpr char kInternal[] = "::veltra::tarvex::internal::";

std::string BaseClass(const CppMessage& m) {
  return std::string(kNs) + (m.zero_fields ? "ZeroFieldsBase" : "Message");
}

// Public type and enum aliases for the types nested in the message.
std::string NestedAliases(const CppMessage& m) {
  std::string out;
  for (const auto& nested : m.message->nested) {
    out += "  using " + nested->name + " = " + ClassName(*nested) + ";\n";
  }
  for (const auto& e : m.message->enums) {
    const std::string name = EnumName(*e);
    out += "  using " + e->name + " = " + name + ";\n";
    for (const EnumValue& value : e->values) {
      out += "  static constexpr " + name + " " + value.name + " = " + EnumValueName(*e, value) +
             ";\n";
    }
    out += "  static bool " + e->name + "_IsKnownValue(int value) { return " + name +
           "_IsKnownValue(value); }\n";
  }
  return out;
}

std::string AccessorDeclarations(const CppMessage& m) {
  std::string out;
  for (const Field& field : m.message->fields) {
    const std::string name = FieldName(field);
    const FieldKind kind = KindOf(field);
    out += "\n  // " + std::string(field.is_repeated() ? "repeated " : "") + field.name + " = " +
           std::to_string(field.number) + "\n";
    if (field.is_repeated()) {
      out += "  int " + name + "_size() const;\n";
      out += "  void clear_" + name + "();\n";
      out += "  const " + MemberType(field) + "& " + name + "() const;\n";
      out += "  " + MemberType(field) + "* mutable_" + name + "();\n";
      if (kind == FieldKind::kScalar) {
        const std::string type =
            field.type == FieldType::kEnum ? QualifiedEnumName(*field.enum_type) : ScalarCppType(field);
        out += "  " + type + " " + name + "(int index) const;\n";
        out += "  void set_" + name + "(int index, " + type + " value);\n";
        out += "  void add_" + name + "(" + type + " value);\n";
      } else if (kind == FieldKind::kString) {
        out += "  const std::string& " + name + "(int index) const;\n";
        out += "  std::string* mutable_" + name + "(int index);\n";
        out += "  void set_" + name + "(int index, const std::string& value);\n";
        out += "  std::string* add_" + name + "();\n";
        out += "  void add_" + name + "(const std::string& value);\n";
      } else {
        const std::string sub = QualifiedClassName(SubMessageType(field));
        out += "  const " + sub + "& " + name + "(int index) const;\n";
        out += "  " + sub + "* mutable_" + name + "(int index);\n";
        out += "  " + sub + "* add_" + name + "();\n";
      }
      continue;
    }
    out += "  bool has_" + name + "() const;\n";
    out += "  void clear_" + name + "();\n";
    if (kind == FieldKind::kScalar) {
      const std::string type =
          field.type == FieldType::kEnum ? QualifiedEnumName(*field.enum_type) : ScalarCppType(field);
      out += "  " + type + " " + name + "() const;\n";
      out += "  void set_" + name + "(" + type + " value);\n";
    } else if (kind == FieldKind::kString) {
      out += "  const std::string& " + name + "() const;\n";
      out += "  void set_" + name + "(const std::string& value);\n";
      out += "  void set_" + name + "(const char* value);\n";
      out += "  std::string* mutable_" + name + "();\n";
    } else {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += "  const " + sub + "& " + name + "() const;\n";
      out += "  " + sub + "* mutable_" + name + "();\n";
      out += "  static " + sub + "* SubMessageAccess_" + field.name + "(const " + m.cls +
             "& message) { return message." + FieldMember(field) + "; }\n";
      if (SubMessageType(field).file != m.file) {
        out += "  void ResetSubMessage_" + field.name + "();\n";
      }
    }
  }
  for (const Field& field : m.message->fields) {
    if (field.is_repeated() && KindOf(field) != FieldKind::kScalar &&
        KindOf(field) != FieldKind::kString && SubMessageType(field).file != m.file) {
      out += "  void ResetSubMessage_" + field.name + "();\n";
    }
  }
  return out;
}

}  // namespace

std::string MemberInitializers(const CppMessage& m, const std::string& base_init,
                               const std::string& arena_arg) {
  std::string out = "      : " + BaseClass(m) + "(" + base_init + ")";
  if (m.zero_fields) return out;
  if (HasExtensionRanges(*m.message)) out += ",\n        _extensions_(" + arena_arg + ")";
  if (m.has_bits) out += ",\n        _has_bits_{}";
  if (m.has_bits) out += ",\n        _cached_size_(0)";
  for (const Field* field : m.layout.order) {
    const std::string member = FieldMember(*field);
    if (field->is_repeated()) {
      out += ",\n        " + member + "(" + arena_arg + ")";
      if (HasPackedCachedSize(*field, *m.file)) out += ",\n        " + member + "cached_byte_size_(0)";
      continue;
    }
    switch (KindOf(*field)) {
      case FieldKind::kString:
        out += HasLazyDefault(*field)
                   ? ",\n        " + member + "()"
                   : ",\n        " + member + "(" + kInternal + "EmptyStringAddress())";
        break;
      case FieldKind::kMessage:
      case FieldKind::kGroup:
        out += ",\n        " + member + "(nullptr)";
        break;
      default:
        out += ",\n        " + member + "(" + ScalarDefaultExpr(*field) + ")";
        break;
    }
  }
  if (!m.has_bits) out += ",\n        _cached_size_(0)";
  return out;
}

namespace {

std::string DataMembers(const CppMessage& m) {
  std::string out;
  if (HasExtensionRanges(*m.message)) out += "  " + std::string(kInternal) + "ExtensionSet _extensions_;\n";
  if (m.has_bits) {
    out += "  uint32_t _has_bits_[" + std::to_string(m.has_bit_words) + "];\n";
    out += "  mutable int32_t _cached_size_;\n";
  }
  for (const Field* field : m.layout.order) {
    out += "  " + MemberType(*field) + " " + FieldMember(*field) + ";\n";
    if (HasPackedCachedSize(*field, *m.file)) {
      out += "  mutable int32_t " + FieldMember(*field) + "cached_byte_size_;\n";
    }
  }
  if (!m.has_bits) out += "  mutable int32_t _cached_size_;\n";
  return out;
}

// The identifier objects of the extensions declared inside the type.
std::string ExtensionIdentifierMembers(const CppMessage& m) {
  std::string out;
  for (const Field& extension : m.message->extensions) {
    out += "  // Extension " + extension.full_name + " of " + extension.extendee->full_name +
           ", number " + std::to_string(extension.number) + ".\n";
    out += "  static " + ExtensionIdentifierType(extension, *m.file) + " " + FieldName(extension) +
           ";\n";
  }
  return out;
}

// Typed access to the type's extensions through their identifiers. Only
// identifiers whose extendee is this class fit the parameter; the
// identifier's traits fix the value type and whether it is repeated.
std::string ExtensionAccessMembers(const CppMessage& m) {
  const std::string id = "const " + std::string(kInternal) + "ExtensionIdentifier<" + m.cls +
                         ", Traits>& id";
  const std::string access = std::string(kInternal) + "ExtensionAccess::";
  const std::string tmpl = "  template <typename Traits>\n";
  std::string out = "\n  // Extensions, through their identifiers.\n";
  out += tmpl + "  bool HasExtension(" + id + ") const {\n    return " + access +
         "Has(_extensions_, id);\n  }\n";
  out += tmpl + "  int ExtensionSize(" + id + ") const {\n    return " + access +
         "Size(_extensions_, id);\n  }\n";
  out += tmpl + "  decltype(auto) GetExtension(" + id + ") const {\n    return " + access +
         "Get(_extensions_, id);\n  }\n";
  out += tmpl + "  decltype(auto) GetExtension(" + id + ", int index) const {\n    return " +
         access + "Get(_extensions_, id, index);\n  }\n";
  out += tmpl + "  void SetExtension(" + id + ", typename Traits::ConstType value) {\n    " +
         access + "Set(&_extensions_, id, value);\n  }\n";
  out += tmpl + "  void SetExtension(" + id +
         ", int index, typename Traits::ConstType value) {\n    " + access +
         "Set(&_extensions_, id, index, value);\n  }\n";
  out += tmpl + "  decltype(auto) MutableExtension(" + id + ") {\n    return " + access +
         "Mutable(&_extensions_, id);\n  }\n";
  out += tmpl + "  decltype(auto) MutableExtension(" + id + ", int index) {\n    return " +
         access + "Mutable(&_extensions_, id, index);\n  }\n";
  out += tmpl + "  decltype(auto) AddExtension(" + id + ") {\n    return " + access +
         "Add(&_extensions_, id);\n  }\n";
  out += tmpl + "  void AddExtension(" + id + ", typename Traits::ConstType value) {\n    " +
         access + "Add(&_extensions_, id, value);\n  }\n";
  out += tmpl + "  void ClearExtension(" + id + ") {\n    " + access +
         "Clear(&_extensions_, id);\n  }\n";
  return out;
}

}  // namespace

std::string EmitClassDeclaration(const CppMessage& m) {
  const std::string& c = m.cls;
  std::string out;
  out += "// " + m.message->full_name + "\n";
  out += "class " + c + " final : public " + BaseClass(m) + " {\n";
  out += " public:\n";
  out += "  " + c + "() : " + c + "(nullptr, false) {}\n";
  out += "  explicit " + c + "(" + kNs + "Arena* arena, bool message_owns_arena = false);\n";
  out += "  // Builds the constant-initialised default instance.\n";
  out += "  explicit constexpr " + c + "(" + kInternal + "ConstantInitTag)\n" +
         MemberInitializers(m, "", "") + " {}\n";
  out += "  " + c + "(const " + c + "& from);\n";
  out += "  " + c + "& operator=(const " + c + "& from) {\n    CopyFrom(from);\n    return *this;\n  }\n";
  out += "  static const " + c + "& default_instance();\n\n";
  out += NestedAliases(m);
  out += "\n  " + c + "* NewInstance() const override;\n";
  out += "  " + c + "* NewInstanceOnArena(" + kNs + "Arena* arena) const override;\n";
  out += std::string("  ") + kNs + "TypeMetadataPair TypeMetadata() const override;\n";
  out += std::string("  const ") + kNs + "CopyMergeRecord* CopyMergeTable() const override;\n";
  out += "  static void ArenaDestructorHook(void*) {}\n";
  out += "  friend struct " + FileStem(*m.file) + "LayoutWords;\n";
  out += ExtensionIdentifierMembers(m);
  if (m.zero_fields) {
    out += "  using " + std::string(kNs) + "Message::CopyFrom;\n";
    out += "  void CopyFrom(const " + c + "& from) { " + kNs + "ZeroFieldsBase::CopyFromSame(*this, from); }\n";
    out += "  void MergeFromSame(const " + c + "& from) { " + kNs + "ZeroFieldsBase::MergeFromSame(*this, from); }\n";
    out += "};\n\n";
    return out;
  }
  out += "  ~" + c + "() override;\n";
  out += "  void Clear() override;\n";
  out += "  bool IsInitialized() const override;\n";
  out += "  uint64_t ByteSize() const override;\n";
  out += "  int32_t CachedSize() const override { return _cached_size_; }\n";
  out += "  void SetCachedSize(int32_t size) const override { _cached_size_ = size; }\n";
  out += "  const char* ParseFields(const char* ptr, " + std::string(kInternal) +
         "ChunkedParseInput* input) override;\n";
  out += "  uint8_t* WriteFields(uint8_t* target, " + std::string(kInternal) +
         "ChunkedSerializeOutput* output) const override;\n";
  out += "  using " + std::string(kNs) + "Message::CopyFrom;\n";
  out += "  void CopyFrom(const " + c + "& from);\n";
  out += "  void MergeFromSame(const " + c + "& from);\n";
  out += "  static void MergeThunk(" + std::string(kNs) + "Message& to, const " + kNs +
         "Message& from);\n";
  out += "  void SwapContents(" + c + "* other);\n";
  out += "  // Sets every field to its unset value (the constructor does the same).\n";
  out += "  void InitFields();\n";
  if (HasExtensionRanges(*m.message)) {
    out += "  const " + std::string(kInternal) + "ExtensionSet& extension_set() const { return _extensions_; }\n";
    out += "  " + std::string(kInternal) + "ExtensionSet* mutable_extension_set() { return &_extensions_; }\n";
    out += ExtensionAccessMembers(m);
  }
  out += AccessorDeclarations(m);
  out += "\n private:\n";
  out += "  void DestroyFields();\n";
  if (m.Required().size() >= 2) out += "  uint64_t PresentRequiredFieldsSize() const;\n";
  out += "\n";
  out += DataMembers(m);
  out += "};\n\n";
  return out;
}

std::string EmitDefaultInstanceDeclaration(const CppMessage& m) {
  const std::string type = m.cls + "_default_instance_type_";
  std::string out;
  out += "union " + type + " {\n";
  out += "  constexpr " + type + "() : instance(" + kInternal + "ConstantInitTag()) {}\n";
  out += "  ~" + type + "() {}\n";
  out += "  " + m.cls + " instance;\n";
  out += "};\n";
  out += "extern " + type + " " + DefaultInstanceName(*m.message) + ";\n";
  out += "inline const " + m.cls + "& " + m.cls + "::default_instance() {\n  return " +
         DefaultInstanceName(*m.message) + ".instance;\n}\n\n";
  return out;
}

namespace {

std::string SetBit(const CppMessage& m, const Field& field) {
  return m.has_bits ? "  " + m.HasWord(field) + " |= " + m.HasMask(field) + ";\n" : "";
}
std::string ClearBit(const CppMessage& m, const Field& field) {
  return m.has_bits ? "  " + m.HasWord(field) + " &= ~" + m.HasMask(field) + ";\n" : "";
}

}  // namespace

std::string EmitInlineAccessors(const CppMessage& m) {
  if (m.zero_fields) return "";
  const std::string& c = m.cls;
  std::string out = "// " + m.message->full_name + " accessors\n";
  for (const Field& field : m.message->fields) {
    const std::string name = FieldName(field);
    const std::string member = FieldMember(field);
    const FieldKind kind = KindOf(field);
    const std::string fn = "inline ";
    if (field.is_repeated()) {
      const std::string type = MemberType(field);
      out += fn + "int " + c + "::" + name + "_size() const { return " + member + ".Size(); }\n";
      out += fn + "void " + c + "::clear_" + name + "() { " + member + ".Clear(); }\n";
      out += fn + "const " + type + "& " + c + "::" + name + "() const { return " + member + "; }\n";
      out += fn + type + "* " + c + "::mutable_" + name + "() { return &" + member + "; }\n";
      if (kind == FieldKind::kScalar) {
        const bool is_enum = field.type == FieldType::kEnum;
        const std::string t = is_enum ? QualifiedEnumName(*field.enum_type) : ScalarCppType(field);
        out += fn + t + " " + c + "::" + name + "(int index) const { return " +
               (is_enum ? "static_cast<" + t + ">(" + member + ".Get(index))" : member + ".Get(index)") +
               "; }\n";
        out += fn + "void " + c + "::set_" + name + "(int index, " + t + " value) { " + member +
               ".Set(index, value); }\n";
        out += fn + "void " + c + "::add_" + name + "(" + t + " value) { " + member + ".Add(value); }\n";
      } else if (kind == FieldKind::kString) {
        out += fn + "const std::string& " + c + "::" + name + "(int index) const { return " + member +
               ".Get(index); }\n";
        out += fn + "std::string* " + c + "::mutable_" + name + "(int index) { return " + member +
               ".Mutable(index); }\n";
        out += fn + "void " + c + "::set_" + name + "(int index, const std::string& value) { " +
               member + ".Mutable(index)->assign(value); }\n";
        out += fn + "std::string* " + c + "::add_" + name + "() { return " + member + ".Add(); }\n";
        out += fn + "void " + c + "::add_" + name + "(const std::string& value) { " + member +
               ".Add()->assign(value); }\n";
      } else {
        const std::string sub = QualifiedClassName(SubMessageType(field));
        out += fn + "const " + sub + "& " + c + "::" + name + "(int index) const { return " +
               member + ".Get(index); }\n";
        out += fn + sub + "* " + c + "::mutable_" + name + "(int index) { return " + member +
               ".Mutable(index); }\n";
        out += fn + sub + "* " + c + "::add_" + name + "() { return " + member + ".Add(); }\n";
      }
      continue;
    }
    out += fn + "bool " + c + "::has_" + name + "() const { return " + PresenceExpr(m, field, "") +
           "; }\n";
    if (kind == FieldKind::kScalar) {
      const bool is_enum = field.type == FieldType::kEnum;
      const std::string t = is_enum ? QualifiedEnumName(*field.enum_type) : ScalarCppType(field);
      out += fn + t + " " + c + "::" + name + "() const { return " +
             (is_enum ? "static_cast<" + t + ">(" + member + ")" : member) + "; }\n";
      out += fn + "void " + c + "::set_" + name + "(" + t + " value) {\n" + SetBit(m, field) + "  " +
             member + " = value;\n}\n";
      out += fn + "void " + c + "::clear_" + name + "() {\n  " + member + " = " +
             ScalarDefaultExpr(field) + ";\n" + ClearBit(m, field) + "}\n";
    } else if (kind == FieldKind::kString) {
      const bool lazy = HasLazyDefault(field);
      const std::string def = lazy ? LazyDefaultName(field) : "";
      out += fn + "const std::string& " + c + "::" + name + "() const { return " + member +
             (lazy ? ".Get(" + def + ")" : ".Get()") + "; }\n";
      out += fn + "void " + c + "::set_" + name + "(const std::string& value) {\n" +
             SetBit(m, field) + "  " + member +
             (lazy ? ".SetLazyDefault(value, GetArena());\n"
                   : ".Set(::veltra::tarvex::internal::ArenaStringPtr::EmptyDefault{}, value, "
                     "GetArena());\n") +
             "}\n";
      out += fn + "void " + c + "::set_" + name + "(const char* value) { set_" + name +
             "(std::string(value)); }\n";
      out += fn + "std::string* " + c + "::mutable_" + name + "() {\n" + SetBit(m, field) +
             "  return " + member +
             (lazy ? ".MutableLazyDefault(" + def + ", GetArena());\n"
                   : ".Mutable(::veltra::tarvex::internal::ArenaStringPtr::EmptyDefault{}, "
                     "GetArena());\n") +
             "}\n";
      out += fn + "void " + c + "::clear_" + name + "() {\n  " + member +
             (lazy ? ".ClearToLazyDefault(" + def + ", GetArena());\n" : ".ClearToEmpty();\n") +
             ClearBit(m, field) + "}\n";
    } else {
      const Message& sub_type = SubMessageType(field);
      const std::string sub = QualifiedClassName(sub_type);
      out += fn + "const " + sub + "& " + c + "::" + name + "() const {\n  return " + member +
             " != nullptr ? *" + member + " : " + QualifiedDefaultInstance(sub_type) + ";\n}\n";
      out += fn + sub + "* " + c + "::mutable_" + name + "() {\n" + SetBit(m, field) + "  if (" +
             member + " == nullptr) " + member + " = ::veltra::tarvex::Arena::CreateMaybeMessage<" +
             sub + ">(GetArena());\n  return " + member + ";\n}\n";
      if (m.has_bits) {
        out += fn + "void " + c + "::clear_" + name + "() {\n  if (" + member + " != nullptr) " +
               member + "->" + sub + "::Clear();\n" + ClearBit(m, field) + "}\n";
      } else {
        out += fn + "void " + c + "::clear_" + name + "() {\n  if (GetArena() == nullptr) delete " +
               member + ";\n  " + member + " = nullptr;\n}\n";
      }
      if (sub_type.file != m.file) {
        out += fn + "void " + c + "::ResetSubMessage_" + field.name + "() { clear_" + name + "(); }\n";
      }
    }
  }
  for (const Field& field : m.message->fields) {
    if (field.is_repeated() && KindOf(field) != FieldKind::kScalar &&
        KindOf(field) != FieldKind::kString && SubMessageType(field).file != m.file) {
      out += "inline void " + c + "::ResetSubMessage_" + field.name + "() { " + FieldMember(field) +
             ".Clear(); }\n";
    }
  }
  return out + "\n";
}

}  // namespace tvxgen
