#include "platform/dos/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/temp_files.h"
#include "platform/dos/errors.h"

namespace {

namespace dos = platform::dos;
using platform::TextFile;

class TextFiles : public ::testing::Test {
 protected:
  TextFiles() : env_({{"DOORKIT_DRIVE_C", tmp_.path().string()}}), fs_(env_, nullptr) {}

  // Every line up to the end of the file, read with ReadLn.
  std::vector<std::string> lines_of(std::string_view bytes) {
    tmp_.write("T.TXT", bytes);
    TextFile f(fs_);
    EXPECT_EQ(f.Reset("C:\\T.TXT"), dos::kOk);
    std::vector<std::string> lines;
    support::ShortString line;
    while (!f.Eof()) {
      EXPECT_EQ(f.ReadLn(line), dos::kOk);
      lines.push_back(line.str());
    }
    return lines;
  }

  enum class Take { kByCharacter, kByRun };
  // The way the file display reads: the characters of each line until Eoln,
  // one by one or as peek_line gives them, then ReadLn past the line end.
  std::vector<std::string> line_chunks(std::string_view bytes, Take take) {
    tmp_.write("T.TXT", bytes);
    TextFile f(fs_);
    EXPECT_EQ(f.Reset("C:\\T.TXT"), dos::kOk);
    std::vector<std::string> chunks;
    while (!f.Eof()) {
      std::string chunk;
      if (take == Take::kByRun) {
        for (std::string_view run = f.peek_line(); !run.empty(); run = f.peek_line()) {
          // Taken in two steps, as a reader may take a part of a run.
          const std::size_t n = run.size();
          chunk += run.front();
          f.skip(1);
          const std::string_view rest = f.peek_line().substr(0, n - 1);
          chunk += rest;
          f.skip(rest.size());
        }
        EXPECT_TRUE(f.Eoln());
      }
      while (!f.Eoln()) {
        char ch = 0;
        EXPECT_EQ(f.Read(ch), dos::kOk);
        chunk += ch;
      }
      EXPECT_EQ(f.ReadLn(), dos::kOk);
      chunks.push_back(chunk);
    }
    return chunks;
  }

  test_common::TempDir tmp_;
  platform::HostEnv env_;
  platform::DosFileSystem fs_;
};

TEST_F(TextFiles, LinesEndAtCrLfCrOrLfAndAtCtrlZ) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\nthree", {"one", "two", "three"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r\nb\r\r", {"a", "", "b", ""}},
      {"\r\n", {""}},
      {"", {}},
      {"shown\r\n\x1Anever shown\r\n", {"shown"}},
      {"cut\x1Ahere", {"cut"}},
  };
  for (const Case& k : cases) EXPECT_EQ(lines_of(k.bytes), k.lines) << k.bytes;
}

TEST_F(TextFiles, LongLinesKeep255CharactersAndSkipTheRest) {
  const auto lines = lines_of(std::string(300, 'x') + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFiles, CrLfSplitAcrossBufferRefillsIsOneLineEnd) {
  // CR is the last byte of the first buffer load, LF the first of the next.
  const std::string first(TextFile::kBufferBytes - 1, 'a');
  const auto lines = lines_of(first + "\r\ntail");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'a'));
  EXPECT_EQ(lines[1], "tail");
}

TEST_F(TextFiles, AFileThatGrowsWhileOpenIsReadToItsNewEnd) {
  // The buffer is sized to the two lines there at the open; another program
  // then writes more lines than fit in it, with a CR LF across its edge.
  tmp_.write("T.TXT", "one\r\ntwo\r\n");
  TextFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\T.TXT"), dos::kOk);
  support::ShortString line;
  ASSERT_EQ(f.ReadLn(line), dos::kOk);
  EXPECT_EQ(line.str(), "one");
  std::string grown = "one\r\ntwo\r\nthree";
  std::vector<std::string> want = {"two"};
  for (int i = 0; i < 40; ++i) {
    grown += "\r\nline " + std::to_string(i);
    want.push_back(i == 0 ? "three" : "line " + std::to_string(i - 1));
  }
  want.push_back("line 39");
  tmp_.write("T.TXT", grown);
  std::vector<std::string> got;
  while (!f.Eof()) {
    ASSERT_EQ(f.ReadLn(line), dos::kOk);
    got.push_back(line.str());
  }
  EXPECT_EQ(got, want);
}

TEST_F(TextFiles, ReadingByCharacterStopsAtCtrlZAndEolnOnlyAtCr) {
  auto chunks_of = [&](std::string_view bytes) { return line_chunks(bytes, Take::kByCharacter); };
  using Chunks = std::vector<std::string>;
  EXPECT_EQ(chunks_of("one\ntwo\nthree\n"), Chunks{"one\ntwo\nthree\n"});  // LF is no Eoln
  EXPECT_EQ(chunks_of("one\r\ntwo"), (Chunks{"one", "two"}));
  EXPECT_EQ(chunks_of("\x1B[1mA\x1A\x1B[2J"), Chunks{"\x1B[1mA"});

  tmp_.write("Z.TXT", "A\x1A" "B");
  TextFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\Z.TXT"), dos::kOk);
  char ch = 0;
  EXPECT_EQ(f.Read(ch), dos::kOk);
  EXPECT_EQ(ch, 'A');
  for (int i = 0; i < 3; ++i) {  // reading on at the end gives Ctrl-Z, and nothing behind it
    EXPECT_TRUE(f.Eof());
    EXPECT_TRUE(f.Eoln());
    EXPECT_EQ(f.Read(ch), dos::kOk);
    EXPECT_EQ(ch, TextFile::kCtrlZ);
  }
}

// Runs of buffered characters end where Eoln would be true, also across
// buffer loads: a line over the buffer's end, a CR or a Ctrl-Z just past it.
TEST_F(TextFiles, PeekLineGivesWhatReadingByCharacterGives) {
  const std::string fill(TextFile::kBufferBytes - 1, 'a');
  const std::string inputs[] = {
      "one\r\ntwo\nthree\r",
      "\x1B[1mA\x1A\x1B[2J",
      "\r\r\n\r",
      fill + "bc\r\nd",
      fill + "\r\ntail",
      fill + "b\x1Ahidden\r\n",
      fill + "\x1A",
      "",
  };
  for (const std::string& bytes : inputs) {
    EXPECT_EQ(line_chunks(bytes, Take::kByRun), line_chunks(bytes, Take::kByCharacter))
        << bytes.size() << " bytes";
  }
  // Nothing is taken past the end of what peek_line gave.
  tmp_.write("S.TXT", "ab\rc");
  TextFile f(fs_);
  ASSERT_EQ(f.Reset("C:\\S.TXT"), dos::kOk);
  EXPECT_EQ(f.peek_line(), "ab");
  f.skip(10);
  EXPECT_TRUE(f.Eoln());
  EXPECT_EQ(f.peek_line(), "");
  EXPECT_EQ(f.ReadLn(), dos::kOk);
  EXPECT_EQ(f.peek_line(), "c");
}

TEST_F(TextFiles, WritesAreBufferedAndLinesEndInCrLf) {
  TextFile f(fs_);
  ASSERT_EQ(f.Rewrite("C:\\OUT.TXT"), dos::kOk);
  const std::string big(TextFile::kBufferBytes * 2 + 17, 'b');
  EXPECT_EQ(f.Write("abc"), dos::kOk);
  EXPECT_EQ(f.WriteLn("def"), dos::kOk);
  EXPECT_EQ(tmp_.read("OUT.TXT"), "") << "held in the buffer";
  EXPECT_EQ(f.WriteLn(big), dos::kOk);
  EXPECT_EQ(f.WriteLn(), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(tmp_.read("OUT.TXT"), "abcdef\r\n" + big + "\r\n\r\n");

  // Rewrite empties; a file left open is written out when its object goes.
  {
    TextFile g(fs_);
    ASSERT_EQ(g.Rewrite("C:\\OUT.TXT"), dos::kOk);
    EXPECT_EQ(g.Write("left open"), dos::kOk);
  }
  EXPECT_EQ(tmp_.read("OUT.TXT"), "left open");
}

TEST_F(TextFiles, AppendNeedsAnExistingFileAndWritesAtItsEnd) {
  TextFile f(fs_);
  EXPECT_EQ(f.Append("C:\\ORVCAP.1"), dos::kFileNotFound);
  EXPECT_FALSE(tmp_.exists("ORVCAP.1"));
  tmp_.write("ORVCAP.1", "before\r\n");
  ASSERT_EQ(f.Append("C:\\orvcap.1"), dos::kOk);
  EXPECT_EQ(f.WriteLn("after"), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(tmp_.read("ORVCAP.1"), "before\r\nafter\r\n");
}

TEST_F(TextFiles, ReadOnlyFilesCannotBeWrittenEvenByRoot) {
  tmp_.write("RO.TXT", "keep\r\n");
  ASSERT_EQ(::chmod(tmp_.at("RO.TXT").c_str(), 0444), 0);
  TextFile f(fs_);
  EXPECT_EQ(f.Append("C:\\RO.TXT"), dos::kAccessDenied);
  EXPECT_EQ(f.Rewrite("C:\\RO.TXT"), dos::kAccessDenied);
  EXPECT_EQ(tmp_.read("RO.TXT"), "keep\r\n");
  EXPECT_EQ(f.Reset("C:\\RO.TXT"), dos::kOk);  // reading is allowed
}

TEST_F(TextFiles, WrongDirectionAndClosedFilesGiveTheirErrors) {
  tmp_.make_dir("DIR");
  tmp_.write("IN.TXT", "x\r\n");
  TextFile f(fs_);
  char ch = 0;
  support::ShortString line;
  EXPECT_EQ(f.Reset("C:\\DIR"), dos::kAccessDenied);  // a directory is no file
  EXPECT_EQ(f.Reset("C:\\NONE.TXT"), dos::kFileNotFound);

  EXPECT_EQ(f.Read(ch), dos::kFileNotOpen);
  EXPECT_EQ(f.ReadLn(line), dos::kFileNotOpen);
  EXPECT_EQ(f.Write("x"), dos::kFileNotOpen);
  EXPECT_EQ(f.Close(), dos::kFileNotOpen);
  EXPECT_TRUE(f.Eof());

  ASSERT_EQ(f.Reset("C:\\IN.TXT"), dos::kOk);
  EXPECT_EQ(f.WriteLn("x"), dos::kNotOpenForOutput);
  ASSERT_EQ(f.Rewrite("C:\\NEW.TXT"), dos::kOk);
  EXPECT_EQ(f.Read(ch), dos::kNotOpenForInput);
  EXPECT_EQ(f.ReadLn(line), dos::kNotOpenForInput);
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kFileNotOpen);
}

TEST_F(TextFiles, AFullDiskIsAWriteError) {
  TextFile f(fs_);
  ASSERT_EQ(f.Rewrite("/dev/full"), dos::kOk);
  EXPECT_EQ(f.WriteLn("lost"), dos::kOk);  // still in the buffer
  EXPECT_EQ(f.Flush(), dos::kDiskWriteError);
  EXPECT_EQ(f.Write("x"), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kDiskWriteError);
}

}  // namespace
