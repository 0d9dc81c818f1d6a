// Compiler helpers shared by the runtime: branch hints, inlining control,
// code placement and the start-up priority of static initializers.
//
// Schema registration and the global empty string must run before ordinary
// static initializers, so they use the highest start-up priority the
// toolchain offers; within one priority the linker's order decides.
#ifndef VELTRA_TARVEX_PORT_H_
#define VELTRA_TARVEX_PORT_H_

// Tarvex's headers need C++20 (constexpr std::string, constinit,
// std::atomic_ref, ...). Every header includes this one before any code of
// its own, directly or through its first include, so a program compiled
// below C++20 meets this line first instead of dozens of errors deep in
// the headers. g++ and clang go on after #error; an include that cannot be
// found is fatal to both, so the compile ends right after the requirement.
#if __cplusplus < 202002L
#error "Tarvex needs C++20 or later: compile with -std=c++20"
#include "stop here: Tarvex needs C++20"
#endif

// Marks a static object to be initialised in the earliest group of static
// initializers (priority 101, the first one available to programs).
#define TVX_INIT_PRIORITY_HIGHEST __attribute__((init_priority(101)))

#define TVX_PREDICT_TRUE(x) (__builtin_expect(static_cast<bool>(x), 1))
#define TVX_PREDICT_FALSE(x) (__builtin_expect(static_cast<bool>(x), 0))
#define TVX_NOINLINE __attribute__((noinline))
#define TVX_ALWAYS_INLINE inline __attribute__((always_inline))
// The same for a lambda, written after its parameter list: a loop over a
// callback folds the callback's constants into its body.
#define TVX_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))

// Places a function in the text section ".text.tvx_<kind>" of its object
// file, where the linker keeps it beside the other functions of that kind
// instead of among its class's other members. ELF only; elsewhere the
// function stays where the compiler puts it.
#if defined(__ELF__)
#define TVX_CODE_GROUP(kind) __attribute__((section(".text.tvx_" kind)))
#else
#define TVX_CODE_GROUP(kind)
#endif

#endif  // VELTRA_TARVEX_PORT_H_
