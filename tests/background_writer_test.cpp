#include "replace/file/background_writer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "replace/messages/failure.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::FailureMessageOf;

// A pipe stands for a disk that fails part-way through a file, the same on
// every system: once its reader is closed, every write to it fails.
struct Pipe {
  Pipe() {
#ifdef _WIN32
    HANDLE ends[2];
    EXPECT_TRUE(CreatePipe(&ends[0], &ends[1], nullptr, 0));
#else
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
#endif
    reader.Reset(ends[0]);
    writer.Reset(ends[1]);
  }
  // Waits for `size` bytes to come through.
  std::string Read(size_t size) {
    std::string bytes(size, '\0');
    for (size_t done = 0; done < size;) {
#ifdef _WIN32
      DWORD got = 0;
      if (!ReadFile(reader.get(), &bytes[done], static_cast<DWORD>(size - done), &got, nullptr)) {
        got = 0;
      }
#else
      const ssize_t got = read(reader.get(), &bytes[done], size - done);
#endif
      if (got <= 0) return bytes.substr(0, done);
      done += static_cast<size_t>(got);
    }
    return bytes;
  }
  OwnedFile reader;
  OwnedFile writer;
};

const std::string kWriteFailure = WriteFailure().what();

// The first write is made on the caller's thread.
TEST(BackgroundWriterTest, AFailedFirstWriteRefusesEveryWriteAfterIt) {
  Pipe pipe;
  BackgroundWriter writer(pipe.reader.get());  // open for reading only
  EXPECT_EQ(FailureMessageOf([&] { writer.Write("a", 1); }), kWriteFailure);
  EXPECT_EQ(FailureMessageOf([&] { writer.Write("b", 1); }), kWriteFailure);
  EXPECT_EQ(FailureMessageOf([&] { writer.Finish(); }), kWriteFailure);
}

// The next writes are made on the writer's thread, while the caller goes on.
TEST(BackgroundWriterTest, AWriteThatFailedOnTheThreadIsReportedByFinish) {
  Pipe pipe;
  BackgroundWriter writer(pipe.writer.get());
  writer.Write("first", 5);
  pipe.reader.Reset();
  writer.Write("second", 6);  // only queued
  EXPECT_EQ(FailureMessageOf([&] { writer.Finish(); }), kWriteFailure);
  EXPECT_EQ(FailureMessageOf([&] { writer.Write("third", 5); }), kWriteFailure);
}

// Blocks waiting for room behind a full queue, while the thread is held up in
// a write (a pipe that nobody reads takes a few KiB): once that write has
// failed, they are refused rather than left waiting for room that never comes,
// or queued without end.
TEST(BackgroundWriterTest, BlocksWaitingForRoomAreRefusedOnceAWriteFailed) {
  Pipe pipe;
  BackgroundWriter writer(pipe.writer.get());
  writer.Write("first", 5);
  const std::string more_than_a_pipe_holds(1 << 20, 'x');
  writer.Write(more_than_a_pipe_holds.data(), more_than_a_pipe_holds.size());
  // Out of the queue once its first byte comes through: the queue then fills,
  // and the last block below waits for room.
  ASSERT_EQ(pipe.Read(6), "firstx");
  // The write fails once the reader is closed: most likely while that block
  // waits, but the blocks are refused whenever it comes.
  std::thread closer([&pipe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.reader.Reset();
  });
  EXPECT_EQ(FailureMessageOf([&] {
              for (size_t block = 0; block <= BackgroundWriter::kMaxQueued; ++block) {
                writer.Write("next", 4);
              }
            }),
            kWriteFailure);
  closer.join();
}

}  // namespace
}  // namespace remplacer
