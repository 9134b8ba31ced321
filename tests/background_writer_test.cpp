#include "replace/background_writer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

#include "replace/failure.h"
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

// More blocks than may wait their turn: once the thread has failed, the writer
// refuses them rather than waiting for room that never comes, or queueing
// without end.
TEST(BackgroundWriterTest, WritesThatKeepComingAfterAFailureAreRefused) {
  Pipe pipe;
  BackgroundWriter writer(pipe.writer.get());
  writer.Write("first", 5);
  pipe.reader.Reset();
  EXPECT_EQ(FailureMessageOf([&] {
              for (int block = 0; block < 16; ++block) writer.Write("next", 4);
            }),
            kWriteFailure);
}

}  // namespace
}  // namespace remplacer
