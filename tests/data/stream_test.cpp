// Streams: open flags and modes, slots, line ends, 512-byte transfers, the
// file operations, the fault-injection aid, and reads through a mapping while
// another writer changes, extends and cuts the file.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dict_fixture.h"

namespace tl {
namespace datatest {
namespace {

using StreamTest = DataFixture;

// Every line of a stream, with "<end>" for the read that found nothing.
std::vector<std::string> Lines(uint16_t st, uint16_t buffer_size = 512) {
  std::vector<std::string> out;
  std::vector<char> buf(buffer_size);
  for (int i = 0; i < 100; ++i) {
    uint16_t n = StreamRead(st, kStreamHere, kStreamLine, buf.data(), buffer_size);
    if (n == kNothing) {
      out.push_back("<end>");
      break;
    }
    out.emplace_back(buf.data(), n);
  }
  return out;
}

TEST_F(StreamTest, ModeStringsFollowTheFlags) {
  const struct {
    uint8_t flags;
    const char* mode;
  } cases[] = {{1, "rb+"}, {9, "rb"},    {8, "rb"},  {2, "wb+"},
               {4, "ab+"}, {0x89, "rb"}, {6, "wb+"}, {0, "rb+"}};
  for (const auto& c : cases) {
    char mode[4];
    StreamModeString(c.flags, mode);
    EXPECT_STREQ(mode, c.mode) << int(c.flags);
  }
}

TEST_F(StreamTest, OpenCreatesOnlyWithoutThePlainFlag) {
  uint16_t st = StreamOpen(S("made.dat"), kOpenReadWrite);
  ASSERT_EQ(st, 3);
  EXPECT_EQ(StreamSize(st), 0u);
  EXPECT_EQ(StreamClose(st), 0);
  EXPECT_TRUE(Exists("made.dat"));

  for (uint8_t flags : {uint8_t(8), uint8_t(9)}) {
    ErrorClear();
    EXPECT_EQ(StreamOpen(S("missing.dat"), flags), kNothing);
    EXPECT_EQ(RecordedCode(), FileNotFound);
    EXPECT_EQ(RecordedModule(), ModStreams);
    EXPECT_EQ(Context(), "missing.dat");
    EXPECT_FALSE(Exists("missing.dat"));
  }
  // With 0x80 the code comes back and nothing is recorded.
  ErrorClear();
  EXPECT_EQ(StreamOpen(S("missing.dat"), 0x89), FileNotFound);
  EXPECT_EQ(ErrorRecorded(), 0u);
  EXPECT_EQ(Context(), "");
  // Names: empty, and 384 bytes or more, are refused before any file is tried.
  EXPECT_EQ(StreamOpen(S(""), 0x89), BADINPUTDATA);
  EXPECT_EQ(StreamOpen(S(std::string(384, 'x')), 0x89), BADINPUTDATA);
  EXPECT_EQ(StreamOpen(S(std::string("a\0b", 3)), 0x81), BADINPUTDATA);
  // Runtime names use "\"; the file lands where the mapping says.
  ASSERT_EQ(::mkdir((host_ + "/sub").c_str(), 0700), 0);
  st = StreamOpen(S(Path("sub\\inner.txt")), kOpenWrite);
  ASSERT_LT(st, kStreamSlots);
  EXPECT_EQ(StreamWrite(st, kStreamEnd, "hi", 2), 2);
  StreamClose(st);
  EXPECT_EQ(Get("sub/inner.txt"), "hi");
}

TEST_F(StreamTest, ConsoleAndStandardStreams) {
  EXPECT_EQ(StreamOpen(S("CON"), 2), 1);
  EXPECT_EQ(StreamOpen(S("CON"), 1), 0);
  EXPECT_EQ(StreamOpen(S("CON"), 0x82), 1);
  EXPECT_EQ(StreamOpenCount(), 0);
  // Only the exact name is the console: "con" is a file.
  uint16_t st = StreamOpen(S("con"), kOpenReadWrite);
  EXPECT_EQ(st, 3);
  StreamClose(st);
  EXPECT_TRUE(Exists("con"));
  EXPECT_EQ(StreamSize(0), 0xFFFFu);
  EXPECT_EQ(StreamSize(2), 0xFFFFu);
  EXPECT_EQ(StreamTell(0), 0u);
  EXPECT_EQ(StreamClose(0), 0);
  EXPECT_EQ(StreamClose(1), 0);
  EXPECT_TRUE(StreamIsOpen(0));
  EXPECT_TRUE(StreamIsOpen(1));
  // Numbers without a file do nothing.
  char buf[4];
  for (uint16_t st : {uint16_t(7), uint16_t(40), uint16_t(0xFFFF)}) {
    EXPECT_EQ(StreamRead(st, 0, 4, buf, 4), kNothing);
    EXPECT_EQ(StreamWrite(st, 0, "x", 1), kNothing);
    EXPECT_EQ(StreamClose(st), 0);
    EXPECT_EQ(StreamSeek(st, 0), DiskIO);
  }
}

TEST_F(StreamTest, SlotsRunOutAtTheThirtyEighthFile) {
  std::vector<uint16_t> open;
  for (int i = 0; i < 37; ++i) {
    uint16_t st = StreamOpen(S("f" + std::to_string(i)), kOpenReadWrite);
    ASSERT_EQ(st, 3 + i);
    open.push_back(st);
  }
  ErrorClear();
  EXPECT_EQ(StreamOpen(S("one-too-many"), kOpenReadWrite), kNothing);
  EXPECT_EQ(RecordedCode(), DATAOUTBOUND);
  EXPECT_EQ(StreamOpen(S("one-too-many"), 0x81), DATAOUTBOUND);
  EXPECT_FALSE(Exists("one-too-many"));
  // The lowest free slot is taken again.
  StreamClose(open[4]);
  EXPECT_EQ(StreamOpen(S("again"), kOpenReadWrite), open[4]);
  for (uint16_t st : open) StreamClose(st);
}

TEST_F(StreamTest, LinesEndAtCrLfCrOrLf) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"p\r\nq\rr\ns", {"p", "q", "r", "s", "<end>"}},
      {"p\n\r", {"p", "", "<end>"}},
      {"a\r\n\x1A", {"a", "<end>"}},
      {"\x1A", {"<end>"}},
      {"x\x1Ay\n", {"x\x1Ay", "<end>"}},
      {"a\n\nb", {"a", "", "b", "<end>"}},
      {"", {"<end>"}},
      {"last", {"last", "<end>"}},
      // A CR LF whose CR is the last byte read ahead is still one end.
      {std::string(511, 'A') + "\r\nq", {std::string(511, 'A'), "q", "<end>"}},
  };
  for (const auto& c : cases) {
    Put("lines.txt", c.bytes);
    uint16_t st = StreamOpen(S("lines.txt"), kOpenReadOnly);
    ASSERT_LT(st, kStreamSlots);
    EXPECT_EQ(Lines(st), c.lines) << testing::PrintToString(c.bytes);
    StreamClose(st);
  }
}

TEST_F(StreamTest, LongLinesComeInBufferFulls) {
  Put("long.txt", std::string(600, 'L') + "\r\nz");
  uint16_t st = StreamOpen(S("long.txt"), kOpenReadOnly);
  EXPECT_EQ(Lines(st, 512),
            (std::vector<std::string>{std::string(512, 'L'), std::string(88, 'L'), "z", "<end>"}));
  // A bigger buffer takes the whole line, in pieces of at most 512.
  EXPECT_EQ(StreamSeek(st, 0), 0);
  EXPECT_EQ(Lines(st, 1000), (std::vector<std::string>{std::string(600, 'L'), "z", "<end>"}));
  // Lines at a given position, and as strings.
  DynString line = StreamReadString(st, 602, kStreamLine);
  EXPECT_EQ(V(line), "z");
  EXPECT_EQ(V(StreamReadString(st, kStreamHere, kStreamLine)), "<error 130>");
  StrRelease(mark_);
  StreamClose(st);
}

TEST_F(StreamTest, TransfersMoveAtMost512Bytes) {
  std::string data;
  for (int i = 0; i < 2000; ++i) data.push_back(char('a' + i % 26));
  uint16_t st = StreamOpen(S("big.dat"), kOpenReadWrite);
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(StreamWrite(st, 0, data.data(), uint16_t(data.size())), 2000);
  EXPECT_EQ(StreamFaultWrites(), 4u);  // 512 + 512 + 512 + 464
  EXPECT_EQ(StreamSize(st), 2000u);

  std::vector<char> buf(4096);
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(StreamRead(st, 0, 2000, buf.data(), 4096), 2000);
  EXPECT_EQ(StreamFaultReads(), 4u);
  EXPECT_EQ(std::string(buf.data(), 2000), data);
  // Counted reads: past the end gives what is there, at the end nothing; a
  // buffer smaller than the count is filled.
  EXPECT_EQ(StreamRead(st, 1990, 100, buf.data(), 4096), 10);
  EXPECT_EQ(StreamRead(st, 2000, 100, buf.data(), 4096), kNothing);
  EXPECT_EQ(StreamRead(st, 0, 100, buf.data(), 40), 40);
  EXPECT_EQ(StreamTell(st), 40u);
  EXPECT_EQ(StreamAtEnd(st), 0);
  // Writes at the end append; at a position they overwrite.
  EXPECT_EQ(StreamWrite(st, kStreamEnd, "END", 3), 3);
  EXPECT_EQ(StreamAtEnd(st), 1);
  EXPECT_EQ(StreamWrite(st, 1, "XY", 2), 2);
  EXPECT_EQ(StreamWriteString(st, kStreamEnd, StrError(OUTOFMEMORY)), OUTOFMEMORY);
  EXPECT_EQ(StreamWrite(st, 0, nullptr, 2), kNothing);
  StreamClose(st);
  std::string disk = Get("big.dat");
  EXPECT_EQ(disk.size(), 2003u);
  EXPECT_EQ(disk.substr(0, 3), "aXY");
  EXPECT_EQ(disk.substr(2000), "END");
}

TEST_F(StreamTest, FileOperations) {
  // The lone CR stays; pairs and lone LFs become the separator.
  Put("t.txt", "a\r\nb\nc\rd");
  EXPECT_EQ(V(FileReadText(S("t.txt"), S("|"))), "a|b|c\rd");
  EXPECT_EQ(V(FileReadAll(S("t.txt"), 3, 2)), "b\n");
  EXPECT_EQ(V(FileReadAll(S("t.txt"), 3, kStreamToEnd)), "b\nc\rd");
  EXPECT_EQ(V(FileReadAll(S("t.txt"), 5, 10)), "<error 65535>");  // fewer bytes arrived
  EXPECT_EQ(FileSize(S("t.txt")), 8u);
  StrRelease(mark_);
  // A missing file reads whole as empty, with 164 recorded by the open.
  ErrorClear();
  EXPECT_EQ(V(FileReadAll(S("none.txt"), 0, kStreamToEnd)), "");
  EXPECT_EQ(RecordedCode(), FileNotFound);
  EXPECT_EQ(FileSize(S("none.txt")), 0u);

  // At the end of a missing file: created, written at 0.
  EXPECT_EQ(FileWriteAt(S("w.txt"), kStreamEnd, "abc", 3), 3);
  EXPECT_EQ(FileWriteAt(S("w.txt"), kStreamEnd, "de", 2), 2);
  EXPECT_EQ(FileWriteAt(S("w.txt"), 1, "X", 1), 1);
  EXPECT_EQ(Get("w.txt"), "aXcde");
  EXPECT_EQ(FileWriteAt(S("w.txt"), kStreamReplace, "new", 3), 3);
  EXPECT_EQ(Get("w.txt"), "new");
  // Replacing with nothing leaves no file.
  EXPECT_EQ(FileWriteAt(S("w.txt"), kStreamReplace, "", 0), kNothing);
  EXPECT_FALSE(Exists("w.txt"));
  EXPECT_EQ(FileWriteAll(S("w.txt"), 0, "12345", 5), 0);
  // A full 65,535-byte write is success, not the failure value.
  std::string big(65535, 'b');
  EXPECT_EQ(FileWriteAll(S("big.txt"), kStreamReplace, big.data(), 65535), 0);
  EXPECT_EQ(FileSize(S("big.txt")), 65535u);

  EXPECT_EQ(FileRename(S("w.txt"), S("v.txt")), 0);
  EXPECT_EQ(Get("v.txt"), "12345");
  EXPECT_NE(FileRename(S("w.txt"), S("u.txt")), 0);
  EXPECT_EQ(FileRemove(S("v.txt")), 0);
  EXPECT_NE(FileRemove(S("v.txt")), 0);
}

TEST_F(StreamTest, ReadAllRefusesWhatTheAreaCannotHold) {
  Put("k.txt", std::string(3000, 'k'));
  while (StrFreeSpace() > 60000) ASSERT_FALSE(StrIsError(StrAlloc(60000)));
  while (StrFreeSpace() > 2000) ASSERT_FALSE(StrIsError(StrAlloc(500)));
  EXPECT_EQ(V(FileReadAll(S("k.txt"), 0, kStreamToEnd)), "<error 145>");
  StrRelease(mark_);
  // More than one string can hold.
  std::string name = "huge.txt";
  Put(name, std::string(70000, 'h'));
  EXPECT_EQ(V(FileReadAll(S(name), 0, kStreamToEnd)), "<error 146>");
  EXPECT_EQ(V(FileReadAll(S(name), 69990, kStreamToEnd)), std::string(10, 'h'));
  StrRelease(mark_);
}

TEST_F(StreamTest, InjectedWriteFaults) {
  std::string data(1500, 'w');
  // A short second piece: the first piece and half the second reach the disk.
  uint16_t st = StreamOpen(S("a.dat"), kOpenReadWrite);
  StreamFaultSet(StreamFault::kWriteShort, 2);
  EXPECT_EQ(StreamWrite(st, 0, data.data(), 1500), kNothing);
  EXPECT_TRUE(StreamFaultFired());
  EXPECT_EQ(StreamSize(st), 512u + 256u);
  // It fires once.
  EXPECT_EQ(StreamWrite(st, 0, data.data(), 1500), 1500);
  StreamClose(st);

  // A full disk refuses this write and every later one.
  StreamFaultSet(StreamFault::kDiskFull, 1);
  EXPECT_EQ(FileWriteAll(S("b.dat"), 0, "abc", 3), FileIO);
  EXPECT_EQ(FileWriteAt(S("b.dat"), kStreamEnd, "abc", 3), kNothing);
  EXPECT_EQ(FileSize(S("b.dat")), 0u);
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(FileWriteAll(S("b.dat"), 0, "abc", 3), 0);

  // Only the streams whose name holds the text count.
  StreamFaultSet(StreamFault::kWriteFail, 1, "IDX");
  EXPECT_EQ(FileWriteAll(S("c.dat"), 0, "abc", 3), 0);
  EXPECT_EQ(StreamFaultWrites(), 0u);
  EXPECT_EQ(FileWriteAll(S("c.idx"), 0, "abc", 3), FileIO);
  EXPECT_EQ(StreamFaultWrites(), 1u);
}

TEST_F(StreamTest, InjectedReadFaults) {
  Put("r.txt", "one\r\ntwo\r\n" + std::string(1200, 'r'));
  uint16_t st = StreamOpen(S("r.txt"), kOpenReadOnly);
  char buf[2000];
  StreamFaultSet(StreamFault::kReadFail, 2);
  EXPECT_EQ(StreamRead(st, 0, kStreamLine, buf, 512), 3);
  EXPECT_EQ(StreamRead(st, kStreamHere, kStreamLine, buf, 512), kNothing);  // the 2nd read
  EXPECT_EQ(StreamRead(st, 5, kStreamLine, buf, 512), 3);
  // A short piece is not stored: the counted read fails.
  StreamFaultSet(StreamFault::kReadShort, 2);
  EXPECT_EQ(StreamRead(st, 10, 1200, buf, sizeof buf), kNothing);
  EXPECT_EQ(StreamRead(st, 10, 1200, buf, sizeof buf), 1200);
  StreamClose(st);
  // And a whole-file read reports it.
  StreamFaultSet(StreamFault::kReadFail, 1);
  EXPECT_EQ(V(FileReadAll(S("r.txt"), 0, kStreamToEnd)), "<error 65535>");
  StrRelease(mark_);
}

TEST_F(StreamTest, PositionFollowsEachTransfer) {
  uint16_t st = StreamOpen(S("p.dat"), kOpenReadWrite);
  ASSERT_LT(st, kStreamSlots);
  EXPECT_EQ(StreamWrite(st, 0, "abcdef", 6), 6);
  EXPECT_EQ(StreamTell(st), 6u);
  EXPECT_EQ(StreamWrite(st, 2, "XY", 2), 2);
  char buf[8];
  EXPECT_EQ(StreamRead(st, kStreamHere, 2, buf, sizeof buf), 2);  // after the write
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(StreamSeek(st, 1), 0);
  EXPECT_EQ(StreamRead(st, kStreamHere, 3, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "bXY");
  EXPECT_EQ(StreamAtEnd(st), 0);
  EXPECT_EQ(StreamRead(st, kStreamHere, 8, buf, sizeof buf), 2);
  EXPECT_EQ(StreamAtEnd(st), 1);
  StreamClose(st);
  // An appending file takes every write at its end, and is never mapped.
  st = StreamOpen(S("p.dat"), 4);
  StreamMapReads(st);
  EXPECT_FALSE(StreamIsMapped(st));
  EXPECT_EQ(StreamWrite(st, 0, "++", 2), 2);
  EXPECT_EQ(StreamTell(st), 8u);
  StreamClose(st);
  EXPECT_EQ(Get("p.dat"), "abXYef++");
  StreamMapReads(0);
  EXPECT_FALSE(StreamIsMapped(0));
}

// Another writer (a descriptor of its own, as another process has) changes,
// extends and cuts a file that this process reads through its mapping: every
// read gives what the file holds at that moment, and a cut never crashes.
TEST_F(StreamTest, MappedReadsFollowAnotherWriter) {
  Put("m.dat", std::string(1000, 'a'));
  uint16_t st = StreamOpen(S("m.dat"), kOpenReadWrite);
  ASSERT_LT(st, kStreamSlots);
  StreamMapReads(st);
  if (!StreamIsMapped(st)) {
    StreamClose(st);
    GTEST_SKIP() << "the test folder's filesystem is not mapped";
  }
  const std::string host = host_ + "/m.dat";
  int other = ::open(host.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  char buf[2048];
  auto read_at = [&](uint32_t at, uint16_t n) {
    uint16_t got = StreamRead(st, at, n, buf, sizeof buf);
    return got == kNothing ? std::string("<nothing>") : std::string(buf, got);
  };
  EXPECT_EQ(read_at(100, 4), "aaaa");
  ASSERT_EQ(::pwrite(other, "WXYZ", 4, 100), 4);
  EXPECT_EQ(read_at(98, 8), "aaWXYZaa");
  // Past the end of the file the read is short, as without a mapping.
  EXPECT_EQ(read_at(996, 8), "aaaa");
  EXPECT_EQ(read_at(1000, 8), "<nothing>");
  // Grown by the other writer, past what was mapped (1 MB at least).
  std::string tail(3000, 'z');
  ASSERT_EQ(::pwrite(other, tail.data(), tail.size(), 2'000'000), ssize_t(tail.size()));
  EXPECT_EQ(read_at(2'000'000, 3), "zzz");
  EXPECT_EQ(read_at(2'002'998, 8), "zz");
  EXPECT_TRUE(StreamIsMapped(st));
  EXPECT_EQ(read_at(1500, 2), std::string(2, '\0'));  // the hole between
  // Grown by us: the new bytes read back.
  EXPECT_EQ(StreamWrite(st, kStreamEnd, "END", 3), 3);
  EXPECT_EQ(read_at(2'003'000, 3), "END");
  // Each 512-byte piece of a mapped read is still a transfer of its own.
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(read_at(0, 1200).size(), 1200u);
  EXPECT_EQ(StreamFaultReads(), 3u);
  StreamFaultSet(StreamFault::kReadFail, 3);
  EXPECT_EQ(read_at(0, 1200), "<nothing>");
  StreamFaultSet(StreamFault::kNone, 0);
  // Cut short under the mapping: nothing to read there, and no crash.
  ASSERT_EQ(::ftruncate(other, 0), 0);
  EXPECT_EQ(read_at(100, 4), "<nothing>");
  EXPECT_EQ(read_at(2'000'000, 3), "<nothing>");
  EXPECT_FALSE(StreamIsMapped(st));
  ASSERT_EQ(::pwrite(other, "again", 5, 0), 5);
  EXPECT_EQ(read_at(0, 5), "again");
  // Cut inside a page: what lay past the new end is gone, not zeros.
  Put("m.dat", std::string(1000, 'b'));
  StreamMapReads(st);
  ASSERT_TRUE(StreamIsMapped(st));
  EXPECT_EQ(read_at(500, 4), "bbbb");
  ASSERT_EQ(::ftruncate(other, 502), 0);
  EXPECT_EQ(read_at(500, 4), "bb");
  EXPECT_EQ(read_at(600, 4), "<nothing>");
  ::close(other);
  StreamClose(st);
}

}  // namespace
}  // namespace datatest
}  // namespace tl
