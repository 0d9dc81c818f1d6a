// Makes the standard streams usable from static initializers. Every harness
// source file (and the driver's) includes this header; the first inclusion to
// run its initializer constructs the stream-initialization object, the rest do
// nothing more.
#ifndef BENCHMARK_STREAM_INIT_H_
#define BENCHMARK_STREAM_INIT_H_

namespace benchmark {

// Constructs the standard library's stream-initialization object once and
// returns 0.
int EnsureStandardStreams();

namespace internal {
[[maybe_unused]] static const int kStandardStreamsReady = EnsureStandardStreams();
}  // namespace internal

}  // namespace benchmark

#endif  // BENCHMARK_STREAM_INIT_H_
