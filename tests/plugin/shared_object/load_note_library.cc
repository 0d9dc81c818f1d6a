// Loads the shared object named by its argument with dlopen (the program
// itself links no Tarvex library), round-trips a message through it and
// exits 0 when the text that comes back is the message's.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  using RoundTrip = bool (*)(const char*, int, char*, size_t);
  auto round_trip = reinterpret_cast<RoundTrip>(dlsym(library, "RoundTripNote"));
  if (round_trip == nullptr) {
    std::fprintf(stderr, "dlsym: %s\n", dlerror());
    return 1;
  }
  char text[256];
  if (!round_trip("hello", 7, text, sizeof text)) {
    std::fprintf(stderr, "the round trip failed\n");
    return 1;
  }
  const char* expected = "text: \"hello\"\ncount: 7\ntags: \"first\"\ntags: \"second\"\n";
  if (std::strcmp(text, expected) != 0) {
    std::fprintf(stderr, "the round trip gave:\n%s", text);
    return 1;
  }
  std::printf("%s", text);
  return dlclose(library) == 0 ? 0 : 1;
}
