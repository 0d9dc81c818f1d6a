// Zero-copy streams: array and string streams, the copying adaptors, the
// chaining streams, and the file streams through the system-call seam.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "veltra/tarvex/io/system_calls.h"
#include "veltra/tarvex/io/zero_copy_stream_impl.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::io {
namespace {

// Runs the streams on small buffers, scripted readers and writers, and a fake table of system
// calls, then checks block sizes, byte counts and results. FatalText() turns a FATAL into a string
// by catching the exception, or returns a marker text if none came, so misuse is tested without
// ending the process. The fixtures swap global hooks, the log handler or the system-call table, in
// their constructors and put the old ones back in their destructors. File stream tests set up
// FakeSystem first; the fake calls reach it through a global pointer.
std::string FatalText(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalException& e) {
    return e.message();
  }
  return "(no FATAL)";
}

// Installs a null log handler for the length of one test. The tests still get the FATAL text,
// because it travels in the exception and not through the handler.
class FatalTest : public ::testing::Test {
 protected:
  FatalTest() : previous_(SetLogHandler(nullptr)) {}
  ~FatalTest() override { SetLogHandler(previous_); }
  LogHandler previous_;
};

// Reads until Next() fails, so the stream is used up afterwards.
std::vector<int> BlockSizes(ZeroCopyInputStream* stream) {
  std::vector<int> sizes;
  const void* data;
  int size;
  while (stream->Next(&data, &size)) sizes.push_back(size);
  return sizes;
}

TEST(ArrayInputStreamTest, BlocksBackUpAndSkip) {
  const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ArrayInputStream blocks(data, 10, 4);
  EXPECT_EQ(BlockSizes(&blocks), (std::vector<int>{4, 4, 2}));
  // A block size of 0 lends everything at once, as -1 does.
  ArrayInputStream whole(data, 10, 0);
  EXPECT_EQ(BlockSizes(&whole), (std::vector<int>{10}));

  ArrayInputStream stream(data, 10, 4);
  const void* block;
  int size;
  ASSERT_TRUE(stream.Next(&block, &size));
  // Of the 4 bytes lent, 3 go back, so the count drops to 1 and the next block starts with the
  // byte of value 1.
  stream.BackUp(3);
  EXPECT_EQ(stream.ByteCount(), 1);
  ASSERT_TRUE(stream.Next(&block, &size));
  EXPECT_EQ(static_cast<const char*>(block)[0], 1);  // the 3 bytes again
  // Skipping past the end fails but still moves to the end, so the count is then 10 and not the
  // old position.
  EXPECT_FALSE(stream.Skip(100));
  EXPECT_EQ(stream.ByteCount(), 10);
}

TEST_F(FatalTest, ArrayStreamBackUpMisuseIsFatal) {
  const char data[4] = {};
  ArrayInputStream stream(data, 4);
  const void* block;
  int size;
  stream.Next(&block, &size);
  stream.BackUp(1);
  // One Next() allows one BackUp(): the first call used it up, although three more bytes of the
  // block could have been returned.
  EXPECT_EQ(FatalText([&] { stream.BackUp(1); }),
            "CHECK failed: (last_returned_size_) > (0): BackUp() can only be "
            "called after a successful Next().");
  EXPECT_EQ(FatalText([&] { stream.Skip(-1); }), "CHECK failed: (count) >= (0): ");
}

TEST(StringOutputStreamTest, GrowsAndBacksUpToExactlyTheBytesWritten) {
  std::string target;
  {
    StringOutputStream stream(&target);
    void* block;
    int size;
    ASSERT_TRUE(stream.Next(&block, &size));
    EXPECT_GE(size, 16);
    std::memcpy(block, "hello", 5);
    // Next() has already made the string longer by the whole block. Without handing back the size
    // - 5 unused bytes, the target would keep them after "hello".
    stream.BackUp(size - 5);
    EXPECT_EQ(stream.ByteCount(), 5);
  }
  EXPECT_EQ(target, "hello");

  std::string full(100, 'a');
  full.shrink_to_fit();
  // shrink_to_fit() is only a request, so the growth check runs just where the capacity really
  // came out as 100. A full string then doubles to 200, and the new half is lent.
  if (full.capacity() == 100) {
    StringOutputStream stream(&full);
    void* block;
    int size;
    ASSERT_TRUE(stream.Next(&block, &size));
    EXPECT_EQ(full.size(), 200u);
    EXPECT_EQ(size, 100);
  }
}

TEST_F(FatalTest, BaseWriteAliasedIsFatal) {
  std::string target;
  StringOutputStream stream(&target);
  EXPECT_FALSE(stream.AllowsAliasing());
  EXPECT_EQ(FatalText([&] { stream.WriteAliased("x", 1); }),
            "This ZeroCopyOutputStream doesn't support aliasing. Reaching here "
            "usually means a ZeroCopyOutputStream implementation bug.");
}

// A reader that serves a script of results.
class ScriptedReader : public CopyingInputStream {
 public:
  explicit ScriptedReader(std::vector<int> results) : results_(std::move(results)) {}
  // One entry is used per call and cut to the requested size; -1 passes through as an error, and
  // after the last entry 0 signals the end. As next_ has already moved on, the first block is
  // filled with 'b' and the second with 'c'.
  int Read(void* buffer, int size) override {
    ++calls;
    if (next_ >= results_.size()) return 0;
    const int result = std::min(results_[next_++], size);
    if (result > 0) std::memset(buffer, 'a' + static_cast<int>(next_), result);
    return result;
  }
  int calls = 0;

 private:
  std::vector<int> results_;
  size_t next_ = 0;
};

TEST(CopyingInputStreamAdaptorTest, ErrorsLatchAndBackedUpBytesServeSkips) {
  ScriptedReader failing({-1, 10});
  CopyingInputStreamAdaptor broken(&failing);
  const void* data;
  int size;
  EXPECT_FALSE(broken.Next(&data, &size));
  EXPECT_FALSE(broken.Next(&data, &size));
  // The script would deliver 10 bytes next, so a count of 1 shows that the second Next() failed
  // without asking the reader again.
  EXPECT_EQ(failing.calls, 1);

  ScriptedReader reader({8, 8});
  CopyingInputStreamAdaptor adaptor(&reader, 8);
  ASSERT_TRUE(adaptor.Next(&data, &size));
  // All 8 bytes go back into the buffer. The skip takes 5 of them from there and the next block is
  // the other 3, so the count returns to 8 without a second read.
  adaptor.BackUp(8);
  EXPECT_TRUE(adaptor.Skip(5));
  ASSERT_TRUE(adaptor.Next(&data, &size));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(adaptor.ByteCount(), 8);
}

class RecordingWriter : public CopyingOutputStream {
 public:
  // Records the data before reporting failure, so refused writes show up in the lists too.
  bool Write(const void* buffer, int size) override {
    writes.push_back(size);
    bytes.append(static_cast<const char*>(buffer), size);
    return !fail;
  }
  std::vector<int> writes;
  std::string bytes;
  bool fail = false;
};

TEST(CopyingOutputStreamAdaptorTest, AliasedRunsOfBufferSizeAreWrittenDirectly) {
  RecordingWriter writer;
  {
    CopyingOutputStreamAdaptor adaptor(&writer, 8);
    EXPECT_TRUE(adaptor.WriteAliased("abc", 3));
    EXPECT_TRUE(writer.writes.empty());
    // A run as long as the buffer goes straight to the writer. The 3 buffered bytes must be
    // written first, or the output would be out of order, hence the writes 3 and 8.
    EXPECT_TRUE(adaptor.WriteAliased("01234567", 8));
    EXPECT_EQ(writer.writes, (std::vector<int>{3, 8}));
  }
  EXPECT_EQ(writer.bytes, "abc01234567");

  RecordingWriter failing;
  failing.fail = true;
  CopyingOutputStreamAdaptor adaptor(&failing, 4);
  void* block;
  int size;
  ASSERT_TRUE(adaptor.Next(&block, &size));
  EXPECT_FALSE(adaptor.Flush());
  // Accepts a failure in either place: the adaptor may refuse the block or fail again when
  // flushing it.
  EXPECT_FALSE(adaptor.Next(&block, &size) && adaptor.Flush());
}

TEST(ConcatenatingAndLimitingStreamsTest, ReadAcrossAndStopAtTheLimit) {
  const char first[3] = {'a', 'b', 'c'};
  const char second[5] = {'d', 'e', 'f', 'g', 'h'};
  ArrayInputStream a(first, 3), b(second, 5);
  ZeroCopyInputStream* const streams[] = {&a, &b};
  ConcatenatingInputStream chain(streams, 2);
  // The skip uses up the 3 bytes of the first stream and 1 of the second, leaving "efgh".
  EXPECT_TRUE(chain.Skip(4));
  EXPECT_EQ(chain.ByteCount(), 4);
  const void* data;
  int size;
  ASSERT_TRUE(chain.Next(&data, &size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "efgh");

  const char ten[10] = {};
  ArrayInputStream source(ten, 10);
  {
    LimitingInputStream limited(&source, 5);
    EXPECT_EQ(BlockSizes(&limited), (std::vector<int>{5}));
  }
  // The source lends all 10 bytes at once, so the 5 beyond the limit must have been returned by
  // the time the limiting stream is gone.
  EXPECT_EQ(source.ByteCount(), 5);
}

// --- File streams through the seam ---------------------------------------------

struct FakeSystem {
  std::string input;
  size_t read_at = 0;
  std::string written;
  // How many calls fail with EINTR before the fake goes on normally; each failure counts one down.
  int eintr_reads = 0, eintr_writes = 0, eintr_closes = 0;
  int max_write = 1 << 30;  // short writes below this
  int fail_write_errno = 0;
  int close_errno = 0;
  int closes = 0;
};
FakeSystem* fake = nullptr;

ssize_t FakeRead(int, void* buffer, size_t size) {
  if (fake->eintr_reads > 0) {
    --fake->eintr_reads;
    errno = EINTR;
    return -1;
  }
  // Gives 0 once the input is used up, which the caller sees as end of file. read_at never passes
  // the input size, so the subtraction cannot wrap.
  const size_t n = std::min(size, fake->input.size() - fake->read_at);
  std::memcpy(buffer, fake->input.data() + fake->read_at, n);
  fake->read_at += n;
  return static_cast<ssize_t>(n);
}
ssize_t FakeWrite(int, const void* buffer, size_t size) {
  if (fake->eintr_writes > 0) {
    --fake->eintr_writes;
    errno = EINTR;
    return -1;
  }
  // Unlike the EINTR counter, this is not used up: once set, all further writes fail.
  if (fake->fail_write_errno != 0) {
    errno = fake->fail_write_errno;
    return -1;
  }
  const size_t n = std::min(size, static_cast<size_t>(fake->max_write));
  fake->written.append(static_cast<const char*>(buffer), n);
  return static_cast<ssize_t>(n);
}
int FakeClose(int) {
  // Counts failed attempts as well, so one EINTR followed by a success makes 2.
  ++fake->closes;
  if (fake->eintr_closes > 0) {
    --fake->eintr_closes;
    errno = EINTR;
    return -1;
  }
  if (fake->close_errno != 0) {
    errno = fake->close_errno;
    return -1;
  }
  return 0;
}
off_t FakeLseek(int, off_t, int) {
  // Acts like a pipe, which cannot seek, so a skip has to read the bytes instead.
  errno = ESPIPE;
  return -1;
}
int FakeGetFlags(int) { return 0; }
int FakeSetFlags(int, int) { return 0; }

// Filled by position, so the order must match the fields of SystemCalls.
const SystemCalls kFakeCalls = {&FakeRead,  &FakeWrite,    &FakeClose,
                                &FakeLseek, &FakeGetFlags, &FakeSetFlags};

class FileStreamTest : public ::testing::Test {
 protected:
  FileStreamTest() {
    // Set before the table is swapped, as the fake calls use the pointer unchecked; the destructor
    // undoes both in reverse order.
    fake = &system_;
    previous_ = ReplaceSystemCallsForTesting(&kFakeCalls);
  }
  ~FileStreamTest() override {
    ReplaceSystemCallsForTesting(previous_);
    fake = nullptr;
  }
  FakeSystem system_;
  const SystemCalls* previous_;
};

TEST_F(FileStreamTest, ReadsRetryOnEintrAndSkipFallsBackToReading) {
  system_.input = "0123456789";
  system_.eintr_reads = 3;
  // Descriptor 5 is just a number here, since the calls end in the fakes. The skip reads exactly 2
  // bytes, so the next block of 4 is "2345", and the three retried EINTRs leave no error behind.
  FileInputStream stream(5, 4);
  EXPECT_TRUE(stream.Skip(2));  // lseek fails: read through
  const void* data;
  int size;
  ASSERT_TRUE(stream.Next(&data, &size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "2345");
  EXPECT_EQ(stream.LastErrno(), 0);
}

TEST_F(FileStreamTest, ShortWritesAndEintrStillWriteEverything) {
  system_.max_write = 3;
  system_.eintr_writes = 2;
  {
    FileOutputStream stream(5);
    void* block;
    int size;
    ASSERT_TRUE(stream.Next(&block, &size));
    // Ten bytes at no more than 3 per call need four writes, 3, 3, 3 and 1, after the two
    // interrupted ones.
    std::memset(block, 'q', 10);
    stream.BackUp(size - 10);
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(system_.written, std::string(10, 'q'));
}

TEST_F(FileStreamTest, CloseReportsAFailedFinalWriteAndRetriesOnEintr) {
  system_.fail_write_errno = EIO;
  system_.eintr_closes = 1;
  FileOutputStream stream(5);
  void* block;
  int size;
  ASSERT_TRUE(stream.Next(&block, &size));
  // Keeps one byte pending, so Close() has something to write and meets the EIO. It must still
  // close the descriptor, retrying once after EINTR, and must keep EIO as the reported error.
  stream.BackUp(size - 1);
  EXPECT_FALSE(stream.Close());
  EXPECT_EQ(stream.LastErrno(), EIO);
  EXPECT_EQ(system_.closes, 2);
}

TEST_F(FileStreamTest, ClosedStreamUseIsFatal) {
  // Swapped by hand because this test uses the file fixture and not FatalTest.
  LogHandler previous = SetLogHandler(nullptr);
  FileInputStream stream(5);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(FatalText([&] { stream.Close(); }), "CHECK failed: !is_closed_: ");
  const void* data;
  int size;
  EXPECT_EQ(FatalText([&] { stream.Next(&data, &size); }),
            "CHECK failed: !is_closed_: ");
  SetLogHandler(previous);
}

}  // namespace
}  // namespace veltra::tarvex::io
