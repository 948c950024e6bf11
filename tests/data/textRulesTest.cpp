// The small rules every tool shares: how a name is printed on one line, what text after a
// grid line's fourth number is, how a file from outside is read whole, how decimal numbers and
// base64 text are read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "data/base64.h"
#include "data/decimal.h"
#include "data/displayName.h"
#include "data/gridLine.h"
#include "data/wholeFile.h"
#include "testFiles.h"

namespace {

// One character that needs escaping puts the whole name in double quotes. Newline, tab, carriage
// return, quote and backslash get their short escapes, and other refused characters are written
// byte by byte as three octal digits, so U+202E (bytes e2 80 ae) prints as \342\200\256.
// Well-formed UTF-8 that draws something, such as é, passes unchanged, while the lone Latin-1 byte
// e9 becomes \351.
TEST(DisplayName, UnusualNamesAreQuotedOnOneLine) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"castle.grid", "castle.grid"},
      {"levels/world 2/été.grid", "levels/world 2/été.grid"},
      {"x.grid\nmain.cpp:42: error: forged", "\"x.grid\\nmain.cpp:42: error: forged\""},
      {"\x1b[2Jclear.grid", "\"\\033[2Jclear.grid\""},
      {"tab\there\r", "\"tab\\there\\r\""},
      {"a\"b.grid", "\"a\\\"b.grid\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"latin1 \xe9t\xe9", "\"latin1 \\351t\\351\""},
      // U+0085, a C1 control, and an overlong "/".
      {"next\xc2\x85line", "\"next\\302\\205line\""},
      {"over\xc0\xaflong", "\"over\\300\\257long\""},
      {"cut \xe2\x82", "\"cut \\342\\202\""},
      {std::string("nul\0byte", 8), "\"nul\\000byte\""},
      {"del\x7f", "\"del\\177\""},
      // Characters that hide or reorder what follows them: bidirectional controls (U+202E, an
      // isolate U+2066, the marks U+200E, U+200F and U+061C), the line and paragraph separators,
      // zero-width and other format characters (U+200B, U+FEFF, the soft hyphen U+00AD, a tag).
      {"exe.\u202egnp.grid", "\"exe.\\342\\200\\256gnp.grid\""},
      {"\u2066x\u2069.grid", "\"\\342\\201\\246x\\342\\201\\251.grid\""},
      {"a\u200eb\u200fc\u061cd", "\"a\\342\\200\\216b\\342\\200\\217c\\330\\234d\""},
      {"one\u2028two\u2029", "\"one\\342\\200\\250two\\342\\200\\251\""},
      {"zero\u200bwidth\ufeff", "\"zero\\342\\200\\213width\\357\\273\\277\""},
      {"soft\u00adhyphen", "\"soft\\302\\255hyphen\""},
      {"tag\U000E0041", "\"tag\\363\\240\\201\\201\""},
      // Their neighbours that draw something stay as they are.
      {"\u2027\u202f\u00ae\u2070.grid", "\u2027\u202f\u00ae\u2070.grid"},
      {"\U0001F600 \u0627\u0644.grid", "\U0001F600 \u0627\u0644.grid"},
  };
  for (const auto& c : cases) {
    // The trace shows the escaped form, so a failing case does not send raw control characters to
    // the terminal or log.
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(displayName(c.name), c.shown);
    // The table has no column for this: a name is plain exactly when its shown form equals the
    // name itself.
    EXPECT_EQ(isPlainName(c.name), c.name == c.shown);
    // Single quotes go only around plain names. An escaped name already carries its double quotes
    // and gets no second pair.
    EXPECT_EQ(quotedName(c.name), c.name == c.shown ? "'" + c.name + "'" : c.shown);
    EXPECT_EQ(displayName(c.name).find('\n'), std::string::npos);
  }
}

// This is why a quote or backslash alone forces quoting: the name that literally reads "a\nb" with
// its quotes must be escaped again, or it would print the same as the name holding a real newline.
TEST(DisplayName, TwoNamesNeverPrintTheSame) {
  // Each name next to one that prints its quoted form literally.
  const std::string names[] = {"a\nb", "\"a\\nb\"", "\xff", "\"\\377\"", "\\377", "x", "\"x\""};
  std::set<std::string> shown;
  // The insert reports false when an earlier name already printed the same text, so the entries of
  // the array must themselves differ.
  for (const std::string& name : names) EXPECT_TRUE(shown.insert(displayName(name)).second) << name;
}

// The result is the byte length of the one character at the front, so é followed by "rest" gives
// 2. Zero stands for empty text and for each malformed start: an overlong form (c0 af), a
// surrogate (ed a0 80), a value above U+10FFFF (f4 90 80 80), a sequence cut short and a stray
// continuation byte.
TEST(Utf8Length, WellFormedSequencesOnly) {
  const struct {
    std::string text;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x82\xac", 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\xc0\xaf", 0},
      {"\xed\xa0\x80", 0},
      {"\xf4\x90\x80\x80", 0},
      {"\xe2\x82", 0},
      {"\x80", 0},
      {"\xc3\xa9rest", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(utf8Length(c.text), c.length);
  }
}

// The line fed to a fresh parser in two pieces cut at `cut`, as a reader's buffer may cut it.
GridLineParser fedInTwoPieces(const std::string& line, std::size_t cut) {
  // The cut must not exceed the line's size. A cut at 0 or at the size makes one piece empty,
  // which covers the uncut line. Calling finish is left to the caller, who needs its result.
  GridLineParser parser;
  parser.feed(line.data(), line.data() + cut);
  parser.feed(line.data() + cut, line.data() + line.size());
  return parser;
}

// White space after the fourth number is not ignored text, and that includes a carriage return. In
// "0 0 1 0.5" the fourth number is 0 and ".5" is what remains. A carriage return does not end a
// line either, so a second group of numbers behind one counts as ignored text.
TEST(GridLineParser, TellsTextAfterTheFourthNumber) {
  const struct {
    std::string line;
    bool readable;
    bool ignoredText;
  } cases[] = {
      {"0 0 1 0", true, false},           {"0 0 1 0 \t\r\v\f", true, false},
      {"  2 7 5 1", true, false},         {"0 0 1 0 7", true, true},
      {"0 0 1 0.5", true, true},          {"0 0 1 0 word", true, true},
      {"0 0 1 0\r0 1 1 0\r", true, true}, {"0 0 1", false, false},
      {"0 0 x 0 7", false, false},
  };
  for (const auto& c : cases) {
    // Whole, and split at every place, as a reader's buffer may cut a line.
    for (std::size_t cut = 0; cut <= c.line.size(); ++cut) {
      SCOPED_TRACE(testing::PrintToString(c.line) + " cut at " + std::to_string(cut));
      GridLineParser parser = fedInTwoPieces(c.line, cut);
      GridLine line;
      EXPECT_EQ(parser.finish(line), c.readable);
      // For an unreadable line the ignoredText column means nothing, as there is no complete set
      // of four numbers for text to follow.
      if (c.readable) {
        EXPECT_EQ(parser.hasIgnoredText(), c.ignoredText);
      }
    }
  }
}

// The numbers are read as `stream >> row >> column >> category >> subCategory` reads them, but for
// a minus sign, which the stream turns into the largest number of the field's width and the
// parser refuses.
TEST(GridLineParser, ReadsNumbersAsTheStandardStreamDoes) {
  const struct {
    std::string line;
    // Marks the rows where parser and stream are meant to differ, so the stream's answer is not
    // used. Even "-0" is refused.
    bool minusSign;
  } cases[] = {
      {"2 7 5 1", false},
      {"+2 +7 +5 +1", false},
      {"2+7+5+1", false},
      {"+0 \t+00019 +1 +4294967295", false},
      {"+18446744073709551615 0 1 0", false},
      {"2 7 5 +1+", false},
      {"2 7 5 1 +", false},
      {"+ 2 7 5 1", false},
      {"++2 7 5 1", false},
      {"2 7 5 +", false},
      {"2 7 +x 1", false},
      {"+18446744073709551616 0 1 0", false},
      {"0 0 +4294967296 0", false},
      {"-1 0 1 0", true},
      {"0 0 -1 0", true},
      {"-0 0 1 0", true},
      {"2 7 5 -1", true},
  };
  for (const auto& c : cases) {
    std::istringstream stream(c.line);
    // The widths must match the fields of the grid line, because they decide where the stream
    // reports overflow: 4294967296 fails as a category but would fit as a row.
    std::uint64_t row = 0, column = 0;
    std::uint32_t category = 0, subCategory = 0;
    // The stream turns false once one of the four reads fails. Text after the fourth number is
    // never looked at, so "2 7 5 1 +" still reads, while "2 7 5 +" does not.
    const bool streamReads = static_cast<bool>(stream >> row >> column >> category >> subCategory);
    for (std::size_t cut = 0; cut <= c.line.size(); ++cut) {
      SCOPED_TRACE(testing::PrintToString(c.line) + " cut at " + std::to_string(cut));
      GridLineParser parser = fedInTwoPieces(c.line, cut);
      GridLine line;
      const bool reads = parser.finish(line);
      if (c.minusSign) {
        EXPECT_FALSE(reads);
        continue;
      }
      // A disagreement ends the test here, since comparing the numbers below would then tell
      // nothing.
      ASSERT_EQ(reads, streamReads);
      if (!reads) continue;
      EXPECT_EQ(line.row, row);
      EXPECT_EQ(line.column, column);
      EXPECT_EQ(line.category, category);
      EXPECT_EQ(line.subCategory, subCategory);
    }
  }
}

TEST(WholeFile, ReadsOnlyRegularFilesWithinTheLimit) {
  testfiles::TempDir dir;
  testfiles::writeBytes(dir / "level.grid", "0 0 1 0\n");
  testfiles::writeBytes(dir / "large.grid", std::string(5000, '\n'));
  // Opening a pipe for reading normally waits for a writer, and this one has none, so a reader
  // that simply opened the path would hang instead of refusing it. Without the pipe its case would
  // meet a missing file, hence the assertion.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string level = "0 0 1 0\n";
  const struct {
    std::string path;
    // The limit is inclusive: the 8 bytes of level.grid are read within 8 and refused within 7,
    // and 5000 bytes are refused within 4999.
    std::size_t limit;
    bool read;
    // Looked at only when the read is refused; the value in the rows that succeed is a filler.
    Refused refused;
  } cases[] = {
      {(dir / "level.grid").string(), 8, true, Refused::System},
      {(dir / "level.grid").string(), 100, true, Refused::System},
      {(dir / "level.grid").string(), 7, false, Refused::TooLarge},
      {(dir / "large.grid").string(), 4999, false, Refused::TooLarge},
      {(dir / "pipe").string(), 100, false, Refused::NotRegular},
      {"/dev/zero", 100, false, Refused::NotRegular},
      {dir.path().string(), 100, false, Refused::Folder},
      {(dir / "missing").string(), 100, false, Refused::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " within " + std::to_string(c.limit));
    std::string bytes;
    FileRefusal refusal;
    EXPECT_EQ(wholefile::read(c.path, c.limit, bytes, refusal), c.read);
    if (c.read) {
      // Both rows that succeed name level.grid, so one expected text serves them. A readable row
      // for another file would need its own.
      EXPECT_EQ(bytes, level);
    } else {
      EXPECT_EQ(refusal.kind, c.refused);
      if (c.refused == Refused::TooLarge) {
        EXPECT_EQ(refusal.limit, c.limit);
      }
    }
  }
}

// The bound itself is accepted and one more is TooLarge. A wrong character outranks size: the long
// run of nines ending in "x" is NotDigits, so the text has to be checked to its end even after the
// number has overflowed.
TEST(Decimal, ReadsDigitsOnlyWithinTheMost) {
  using decimal::Fault;
  const struct {
    std::string text;
    std::uint64_t most;
    Fault fault;
    std::uint64_t value;
  } cases[] = {
      {"0", decimal::Largest, Fault::None, 0},
      {"007", decimal::Largest, Fault::None, 7},
      {"18446744073709551615", decimal::Largest, Fault::None, decimal::Largest},
      {"18446744073709551616", decimal::Largest, Fault::TooLarge, 0},
      {"99999999999999999999999", decimal::Largest, Fault::TooLarge, 0},
      {"4294967295", 0xffffffffu, Fault::None, 0xffffffffu},
      {"4294967296", 0xffffffffu, Fault::TooLarge, 0},
      {"", decimal::Largest, Fault::NotDigits, 0},
      {"-1", decimal::Largest, Fault::NotDigits, 0},
      {"+1", decimal::Largest, Fault::NotDigits, 0},
      {" 1", decimal::Largest, Fault::NotDigits, 0},
      {"1 ", decimal::Largest, Fault::NotDigits, 0},
      {"0x10", decimal::Largest, Fault::NotDigits, 0},
      {"1e3", decimal::Largest, Fault::NotDigits, 0},
      {"99999999999999999999999x", decimal::Largest, Fault::NotDigits, 0},
      {"\xd9\xa3", decimal::Largest, Fault::NotDigits, 0},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' up to " + std::to_string(c.most));
    // No row expects 12345, so a refused parse that wrote to the value would show.
    std::uint64_t value = 12345;
    EXPECT_EQ(decimal::parse(c.text, value, c.most), c.fault);
    EXPECT_EQ(value, c.fault == Fault::None ? c.value : 12345) << "set only when read";
  }
}

// The return value is the count of digits read, with 0 for no number. A number above the bound is
// refused whole, not shortened to the digits that fit: 4294967296 gives 0, not 9 digits.
TEST(Decimal, ReadsTheDigitsAtTheFront) {
  const struct {
    std::string text;
    std::uint64_t most;
    std::size_t digits;
    std::uint64_t value;
  } cases[] = {
      {"12 rest", decimal::Largest, 2, 12}, {"7", decimal::Largest, 1, 7},
      {"x12", decimal::Largest, 0, 0},      {"", decimal::Largest, 0, 0},
      {"-3", decimal::Largest, 0, 0},       {"4294967295)", 0xffffffffu, 10, 0xffffffffu},
      {"4294967296)", 0xffffffffu, 0, 0},   {"18446744073709551616 ", decimal::Largest, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    std::uint64_t value = 0;
    EXPECT_EQ(decimal::parseFront(c.text, value, c.most), c.digits);
    EXPECT_EQ(value, c.value);
  }
}

// The single byte "f" is 01100110: its first six bits are 25, "Z", and the last two padded with
// zeros are 32, "g", with "==" filling the group of four. The bytes fb ff bf split into 62, 63,
// 62, 63, which gives "+/+/".
TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
  // The examples of RFC 4648, and bytes that take the last digits of the alphabet.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
      {std::string(1, '\0'), "AA=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64::encode(c.bytes), c.text);
    // Text already in the string must survive, as append adds behind it.
    std::string appended = "data:";
    base64::append(appended, c.bytes);
    EXPECT_EQ(appended, "data:" + c.text);
    // The old content must be gone after decoding, even when the text is empty and yields no
    // bytes.
    std::string bytes = "old";
    EXPECT_EQ(base64::decode(c.text, bytes), base64::Fault::None);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// White space is skipped and missing padding is accepted. One digit left over is CutShort, because
// its six bits cannot fill a byte: "Zm9vY" is "foo" and such a digit. Digits after padding, the
// "-" and "_" of the URL alphabet and a zero byte are NotBase64.
TEST(Base64, DecodesOnlyBase64Text) {
  using base64::Fault;
  const struct {
    std::string text;
    Fault fault;
    std::string bytes;
  } cases[] = {
      {"Zm9v\nYmFy\r\n", Fault::None, "foobar"},
      {" Zm 9v\t", Fault::None, "foo"},
      {"Zg", Fault::None, "f"},
      {"Zm8", Fault::None, "fo"},
      {"Z", Fault::CutShort, ""},
      {"Zm9vY", Fault::CutShort, ""},
      {"Zg==Zg==", Fault::NotBase64, ""},
      {"Zm9v!", Fault::NotBase64, ""},
      {"Zm9v-_", Fault::NotBase64, ""},
      {std::string("Zm\0v", 4), Fault::NotBase64, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bytes;
    EXPECT_EQ(base64::decode(c.text, bytes), c.fault);
    // The bytes column counts only for text that decodes.
    if (c.fault == Fault::None) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

}  // namespace
