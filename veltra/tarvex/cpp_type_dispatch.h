// One dispatch over value (C++) types: the switch that reflection, dynamic
// messages and extension sets would otherwise each write out per value
// type, written once. A generic callable receives a tag that names the
// value type at compile time, so each case is an instantiation and the
// dispatch stays a plain inline switch.
//
//   DispatchByCppType(field->cpp_type(), [&](auto tag) {
//     using T = typename decltype(tag)::type;    // int32_t for an enum
//     if constexpr (decltype(tag)::cpp_type == WireFormatLite::CPPTYPE_MESSAGE) ...
//   }, [&] { /* a value outside 1..10 */ });
#ifndef VELTRA_TARVEX_CPP_TYPE_DISPATCH_H_
#define VELTRA_TARVEX_CPP_TYPE_DISPATCH_H_

#include <cstdint>
#include <string>
#include <type_traits>

#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {
class Message;
template <typename Element>
class RepeatedField;
template <typename Element>
class RepeatedPtrField;
}  // namespace veltra::tarvex

namespace veltra::tarvex::internal {

// The value type `cpp_type` (a CppType of WireFormatLite or FieldDescriptor,
// which agree) and the C++ type a value of it is held as: enums as int32_t,
// strings as std::string, messages as Message.
template <int kCppType, typename T>
struct CppTypeTag {
  static constexpr int cpp_type = kCppType;
  using type = T;
};

// Calls `f(CppTypeTag<...>{})` for a valid `cpp_type`, else `other()`; both
// must return the same type.
template <typename F, typename Other>
inline decltype(auto) DispatchByCppType(int cpp_type, F&& f, Other&& other) {
  using W = WireFormatLite;
  switch (cpp_type) {
    case W::CPPTYPE_INT32:
      return f(CppTypeTag<W::CPPTYPE_INT32, int32_t>{});
    case W::CPPTYPE_INT64:
      return f(CppTypeTag<W::CPPTYPE_INT64, int64_t>{});
    case W::CPPTYPE_UINT32:
      return f(CppTypeTag<W::CPPTYPE_UINT32, uint32_t>{});
    case W::CPPTYPE_UINT64:
      return f(CppTypeTag<W::CPPTYPE_UINT64, uint64_t>{});
    case W::CPPTYPE_DOUBLE:
      return f(CppTypeTag<W::CPPTYPE_DOUBLE, double>{});
    case W::CPPTYPE_FLOAT:
      return f(CppTypeTag<W::CPPTYPE_FLOAT, float>{});
    case W::CPPTYPE_BOOL:
      return f(CppTypeTag<W::CPPTYPE_BOOL, bool>{});
    case W::CPPTYPE_ENUM:
      return f(CppTypeTag<W::CPPTYPE_ENUM, int32_t>{});
    case W::CPPTYPE_STRING:
      return f(CppTypeTag<W::CPPTYPE_STRING, std::string>{});
    case W::CPPTYPE_MESSAGE:
      return f(CppTypeTag<W::CPPTYPE_MESSAGE, Message>{});
    default:
      return other();
  }
}

// Whether the tag names a value held by its bits in the message (numbers,
// bool, enum) rather than a string or a message.
template <typename Tag>
inline constexpr bool kIsScalarCppType = Tag::cpp_type != WireFormatLite::CPPTYPE_STRING &&
                                         Tag::cpp_type != WireFormatLite::CPPTYPE_MESSAGE;

// The container of a repeated field of the tag's value type (a map field's
// own container aside): RepeatedField of the value for scalars,
// RepeatedPtrField for strings and messages.
template <typename Tag>
using RepeatedStorageOf =
    std::conditional_t<kIsScalarCppType<Tag>, RepeatedField<typename Tag::type>,
                       RepeatedPtrField<typename Tag::type>>;

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_CPP_TYPE_DISPATCH_H_
