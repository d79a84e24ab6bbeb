// The data dictionary: loading every line kind, default keys, includes, the
// load errors with their context, field references, names on disk, record
// images, FieldSet through the types, keys, the expression field provider and
// the start-up load.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/log.h"
#include "app/startup.h"
#include "core/num.h"
#include "dict_fixture.h"
#include "lang/expr.h"

namespace tl {
namespace datatest {
namespace {

// A file line has a two-digit number, a folder between asterisks, the number again and the name:
// FileL(1, "a") gives "01*    *01a". Four blanks as the folder leave the file in the data folder
// passed to the load; a "$" in that place turns the line into an include of another dictionary.
std::string FileL(int nn, const std::string& name, const std::string& folder = "    ") {
  char b[16];
  std::snprintf(b, sizeof b, "%02d*", nn);
  char d[8];
  std::snprintf(d, sizeof d, "*%02d", nn);
  return b + folder + d + name + "\r\n";
}
// A field line has the file number, seven blanks, a three-digit width, the type letter and the
// name: FieldL(4, 'A', "X") gives "01       004 AX". The number can stay at 1 for fields of later
// files too, because the loader attaches a field to the file line read last. A field line before
// the first file line is refused.
std::string FieldL(int width, char type, const std::string& name, int nn = 1) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d       %03d %c", nn, width, type);
  return b + name + "\r\n";
}
// The number is 30 plus the file's number, so 31 is a key of file 1. Each group takes seven
// digits, a start counted from 1 in four and a length in three: "0011002" becomes the segment
// 10+2.
std::string KeyL(int nn, const std::string& groups) {
  return std::to_string(nn) + "<" + groups + ">\r\n";
}

// Segments of a key as "o+l o+l".
std::string Segs(uint16_t file, uint16_t key) {
  // An unknown key and a key without segments both give a count of zero, so both come out as an
  // empty text here.
  KeySegments s;
  uint16_t n = KeySegmentsOf(file, key, &s);
  std::string out;
  for (uint16_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += std::to_string(s.segment[i].offset) + "+" + std::to_string(s.segment[i].length);
  }
  return out;
}

// "number offset width type name" of a field.
std::string Field(uint16_t file, uint16_t field) {
  FieldEntry e;
  if (!FieldInfo(file, field, &e)) return "<none>";
  return std::to_string(e.number) + " " + std::to_string(e.offset) + " " + std::to_string(e.width) +
         " " + e.type + " " + V(FieldName(file, field));
}

// Helpers that turn results into std::string, so that expectations compare plain text and an error
// shows up as "<error n>".
class DictTest : public DataFixture {
 protected:
  std::string Image(uint16_t file, uint8_t image) { return V(RecordImage(file, image)); }
  std::string Run(DynString s) {
    // The text must be copied before the release, since the view points into the string area. The
    // release goes back to the mark taken in SetUp, so a DynString made earlier in the test must
    // not be used after a call to Run.
    std::string r = V(s);
    StrRelease(mark_);
    return r;
  }
};

TEST_F(DictTest, SampleDictionary) {
  ASSERT_EQ(LoadSample(), 0);
  EXPECT_EQ(FileCount(), 3);
  EXPECT_EQ(FieldCountAll(), 12);
  EXPECT_EQ(KeyCountAll(), 5);
  EXPECT_EQ(V(FileName(1)), "articulos");
  EXPECT_EQ(V(FileName(3)), "familias");
  EXPECT_EQ(V(FileFolder(2)), root_);
  const FileEntry e = DictFile(2);
  EXPECT_EQ(e.number, 2);
  EXPECT_EQ(e.dict_number, 2);
  EXPECT_EQ(e.field_count, 6);
  // The record length is the sum of the field widths: 8 + 4 + 8 + 10 + 9 + 10 = 49, which is why
  // field 6 starts at 39.
  EXPECT_EQ(e.record_length, 49);
  EXPECT_EQ(e.key_count, 2);
  EXPECT_EQ(DictFile(1).record_length, 55);
  EXPECT_EQ(Field(1, 1), "1 0 10 C CODE");
  EXPECT_EQ(Field(1, 4), "4 50 5 2 VAT");
  EXPECT_EQ(Field(2, 2), "2 8 4 N N_LINE");
  EXPECT_EQ(Field(2, 6), "6 39 10 2 AMOUNT");
  EXPECT_EQ(Field(3, 2), "2 4 20 A NAME");
  EXPECT_EQ(Field(1, 5), "<none>");
  EXPECT_EQ(Segs(1, 1), "0+10");
  EXPECT_EQ(Segs(1, 2), "10+30");
  EXPECT_EQ(Segs(2, 1), "0+8 8+4");
  // Segments keep the order of the key line, not of the record: the date at 12 comes before the
  // number at 0. The length is then 8 + 8 = 16.
  EXPECT_EQ(Segs(2, 2), "12+8 0+8");
  EXPECT_EQ(Segs(3, 1), "0+4");  // the default key
  EXPECT_EQ(Segs(3, 2), "");
  EXPECT_EQ(KeyLength(2, 2), 16);
  EXPECT_EQ(KeyLength(2, 3), 0);
  EXPECT_EQ(V(FileRelationText(2)), ":1R1K1=CODE{tickets}");
  EXPECT_EQ(V(FileRelationText(1)), "");
  EXPECT_EQ(V(DictionaryFileName(2)), "tickets");
  EXPECT_EQ(V(DictionaryFileName(4)), "");
  // A new load replaces the model.
  ASSERT_EQ(Load(FileL(1, "solo") + FieldL(3, 'A', "X")), 0);
  EXPECT_EQ(FileCount(), 1);
  EXPECT_EQ(FieldCountAll(), 1);
  EXPECT_EQ(V(FileRelationText(1)), "");
}

TEST_F(DictTest, DefaultKeysAndKeyOrder) {
  // The last line is a field line: files without key lines get their default
  // key, up to the end of N_LINE or of field 1.
  ASSERT_EQ(
      Load(FileL(1, "a") + FieldL(10, 'A', "DOC") + FieldL(4, 'N', "N_LINE") +
           FieldL(6, '2', "AMT") + FileL(2, "b") + FieldL(7, 'C', "CODE") + FieldL(5, 'A', "X")),
      0);
  // DOC takes 10 bytes and N_LINE 4, so the key covers 0+14. File 2 has no N_LINE and its key ends
  // with field 1, 7 bytes long.
  EXPECT_EQ(Segs(1, 1), "0+14");
  EXPECT_EQ(Segs(2, 1), "0+7");

  // Keys of files 1 and 2, then of file 4: file 3 gets its default key first.
  std::string four = FileL(1, "f1") + FieldL(2, 'A', "A") + FileL(2, "f2") + FieldL(3, 'A', "A") +
                     FileL(3, "f3") + FieldL(4, 'A', "A") + FileL(4, "f4") + FieldL(5, 'A', "A");
  ASSERT_EQ(Load(four + KeyL(31, "00010100011002") + KeyL(32, "0001003") + KeyL(34, "0002002") +
                 KeyL(34, "000100100020010003001000400100050010006001")),
            0);
  EXPECT_EQ(Segs(1, 1), "0+10 10+2");
  EXPECT_EQ(Segs(2, 1), "0+3");
  // Width of field 1 of f3, made when the loader went from the key of file 2 to that of file 4.
  EXPECT_EQ(Segs(3, 1), "0+4");
  EXPECT_EQ(Segs(4, 1), "1+2");
  EXPECT_EQ(Segs(4, 2), "0+1 1+1 2+1 3+1 4+1");  // six groups keep five
  EXPECT_EQ(KeyedUpTo(), 4);
  EXPECT_EQ(KeyCountAll(), 5);

  // A key for an earlier file after a later one's keeps the key numbering.
  ASSERT_EQ(Load(four + KeyL(32, "0001003") + KeyL(31, "0002001")), 0);
  EXPECT_EQ(Segs(1, 1), "0+2");  // default, given before file 2's key
  EXPECT_EQ(Segs(1, 2), "1+1");
  // File 1 gained a key after file 2 already had one, so the later file's keys must still be found
  // under their own numbers.
  EXPECT_EQ(Segs(2, 1), "0+3");
  EXPECT_EQ(DictFile(1).key_count, 2);
  // Files after the last key line still end up with a default key.
  EXPECT_EQ(Segs(3, 1), "0+4");
  EXPECT_EQ(Segs(4, 1), "0+5");

  // Trailing blanks after ">" and a key without "<" (no segments).
  ASSERT_EQ(Load(FileL(1, "t") + FieldL(2, 'A', "A") + "31<0001002>  \r\n" + "31 none\r\n"), 0);
  EXPECT_EQ(Segs(1, 1), "0+2");
  // A key line without segments still counts as a key and takes the next number.
  EXPECT_EQ(DictFile(1).key_count, 2);
  EXPECT_EQ(Segs(1, 2), "");
}

TEST_F(DictTest, LinesThatAreIgnored) {
  ASSERT_EQ(Load("\r\n00*x*00zero\r\n91*x*91big\r\nxx comment\r\n1\r\n" + FileL(1, "one") +
                 "99       010 Anope\r\n" + FieldL(3, 'A', "F")),
            0);
  // The digits 00, 91 and 99 fall outside the number ranges for files, keys and relations, and the
  // other lines have no usable number. They are skipped without an error, and the field after the
  // 99 line still goes to file 1.
  EXPECT_EQ(FileCount(), 1);
  EXPECT_EQ(FieldCountAll(), 1);
  EXPECT_EQ(Segs(1, 1), "0+3");
}

TEST_F(DictTest, LoadErrorsCarryTheirCodeAndLine) {
  std::string two = FileL(1, "a") + FieldL(4, 'A', "X") + FileL(2, "b") + FieldL(4, 'A', "Y");
  std::string thirty_one;
  // The number stops at 30 so that the last line is well formed by itself. It fails because it
  // would be the 31st file, not because of its number.
  for (int i = 1; i <= 31; ++i) thirty_one += FileL(i > 30 ? 30 : i, "f" + std::to_string(i));
  std::string wide = FileL(1, "w");
  for (int i = 0; i < 33; ++i) wide += FieldL(999, 'A', "F" + std::to_string(i));
  // The relation line under test holds 600 letters, and comparing just the last 200 leaves room
  // for a context that cuts long lines. The string must outlive the table, which keeps a pointer
  // to its characters.
  const std::string rs(200, 'r');
  // The faults are, in order: too many files, a field without a file, a key and a relation for an
  // undefined file, a bad width, a missing and an unknown type, a key group that is short, starts
  // at 0 or holds a letter, a blank file name, an overlong relation and an overlong record.
  const struct {
    std::string dicc;
    const char* rel;
    Status code;
    const char* context;  // expected at the end of the context text
    uint16_t files;       // defined before the failing line
  } cases[] = {
      {thirty_one, nullptr, FILEOUTBOUND, "TLDICC.DAT, line 31: 30*    *30f31", 30},
      {FieldL(4, 'A', "X") + FileL(1, "a"), nullptr, FILEOUTBOUND, "line 1: 01       004 AX", 0},
      {two + KeyL(33, "0001004"), nullptr, BADINPUTDATA, "line 5: 33<0001004>", 2},
      {two, "61:R=1\r\n63:X=1\r\n", BADFILENUMBER, "TLREL.DAT, line 2: 63:X=1", 2},
      {FileL(1, "a") + "01       0x0 AX\r\n", nullptr, BADINPUTDATA, "line 2: 01       0x0 AX", 1},
      {FileL(1, "a") + "01       010\r\n", nullptr, BADINPUTDATA, "line 2: 01       010", 1},
      {FileL(1, "a") + FieldL(10, 'Q', "X"), nullptr, BADINPUTDATA, "line 2: 01       010 QX", 1},
      {two + KeyL(31, "000101"), nullptr, BADINPUTDATA, "line 5: 31<000101>", 2},
      {two + KeyL(31, "0000010"), nullptr, BADINPUTDATA, "line 5: 31<0000010>", 2},
      {two + KeyL(31, "00a1010"), nullptr, BADINPUTDATA, "line 5: 31<00a1010>", 2},
      {FileL(1, "a") + "01*    *01   \r\n", nullptr, BADINPUTDATA, "line 2: 01*    *01   ", 1},
      {FileL(1, "a") + "61:" + std::string(600, 'r') + "\r\n", nullptr, BADINPUTDATA, rs.c_str(),
       1},
      {wide, nullptr, BADINPUTDATA, "line 34: 01       999 AF32", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    // Load clears the recorded error first, so the code, module and context read next belong to
    // this case and not to the one before.
    EXPECT_EQ(Load(c.dicc, c.rel), c.code);
    EXPECT_EQ(RecordedCode(), c.code);
    EXPECT_EQ(RecordedModule(), ModDataFile);
    std::string ctx = Context();
    std::string want = c.context;
    // The size is tested first because the subtraction would wrap around for a shorter context and
    // compare would throw. Matching the end alone keeps the temporary folder's name out of the
    // table.
    EXPECT_TRUE(ctx.size() >= want.size() &&
                ctx.compare(ctx.size() - want.size(), want.size(), want) == 0)
        << ctx;
    // A failed load does not empty the model: the files defined before the bad line stay counted.
    EXPECT_EQ(FileCount(), c.files);
  }
  // The error names what it is about.
  EXPECT_EQ(Load(two + KeyL(33, "0001004")), BADINPUTDATA);
  // ErrorText leaves its result in the string area, so it is released below; TearDown would
  // otherwise report it as left behind.
  DynString text = ErrorText(BADINPUTDATA);
  EXPECT_EQ(V(text),
            "Error BADINPUTDATA(DataFile): " + FsToHost(root_ + "\\TLDICC.DAT") +
                ", line 5: 33<0001004>");  // the path as the system writes it
  StrRelease(mark_);
}

TEST_F(DictTest, MissingDictionaryFiles) {
  ErrorClear();
  EXPECT_EQ(DictionaryLoad(S(root_), S("TL"), S(root_)), FileNotFound);
  EXPECT_EQ(RecordedCode(), FileNotFound);
  EXPECT_EQ(RecordedModule(), ModStreams);
  EXPECT_EQ(Context(), root_ + "\\TLDICC.DAT");
  // One letter is too short for a prefix, and this is refused with a code of its own instead of a
  // missing file.
  EXPECT_EQ(DictionaryLoad(S(root_), S("T"), S(root_)), LOADSTRERROR);
  // The second file may be missing; the prefix is two letters.
  Put("TLDICC.DAT", FileL(1, "a") + FieldL(2, 'A', "X"));
  ErrorClear();
  // The first two letters of "TL0011" select TLDICC.DAT. The absent TLREL.DAT must leave no
  // recorded error, which the next line checks.
  EXPECT_EQ(DictionaryLoad(S(root_), S("TL0011"), S("")), 0);
  EXPECT_EQ(ErrorRecorded(), 0u);
  EXPECT_EQ(V(FileFolder(1)), "");
  // With an empty data folder the name has no leading backslash, which would otherwise point to
  // the root folder.
  EXPECT_EQ(Run(DataFileName(1, kNameData)), "a.FD");
  // A name differing only in case is found (files written on Windows).
  std::remove((host_ + "/TLDICC.DAT").c_str());
  Put("tldicc.dat", FileL(1, "lower") + FieldL(2, 'A', "X"));
  EXPECT_EQ(DictionaryLoad(S(root_), S("TL"), S(root_)), 0);
  EXPECT_EQ(V(FileName(1)), "lower");
}

TEST_F(DictTest, Includes) {
  Put("XXDICC.DAT",
      FileL(1, "alpha") + FieldL(3, 'A', "A") + FileL(2, "beta") + FieldL(4, 'A', "B"));
  ASSERT_EQ(Load(FileL(1, "articulos") + FieldL(5, 'A', "CODE") + FileL(2, "XXshared", " $ ") +
                 FileL(2, "gamma") + FieldL(6, 'A', "G") + KeyL(32, "0002003")),
            0);
  EXPECT_EQ(FileCount(), 4);
  EXPECT_EQ(V(FileName(2)), "alpha");
  EXPECT_EQ(V(FileName(3)), "beta");
  EXPECT_EQ(V(FileName(4)), "gamma");
  EXPECT_EQ(Field(3, 1), "1 0 4 A B");
  // After the include the numbering is shifted: the include took one slot.
  EXPECT_EQ(Segs(4, 1), "1+3");
  EXPECT_EQ(Segs(2, 1), "0+3");

  // An include that comes back to itself is refused, not followed forever.
  Put("XXDICC.DAT", FileL(1, "alpha") + FileL(2, "TLagain", "$"));
  // TL includes XX, which includes TL again. The error is reported at the line that closes the
  // circle, in the included dictionary.
  EXPECT_EQ(Load(FileL(1, "a") + FileL(2, "XX", "$")), BADINPUTDATA);
  EXPECT_NE(Context().find("XXDICC.DAT, line 2"), std::string::npos) << Context();
  // An include of a dictionary that does not exist.
  EXPECT_EQ(Load(FileL(1, "a") + FileL(2, "QQ", "$")), FileNotFound);
  EXPECT_NE(Context().find("QQDICC.DAT"), std::string::npos) << Context();
}

TEST_F(DictTest, NamesAndReferences) {
  ASSERT_EQ(Load(FileL(1, "ArtIculos") + FieldL(4, 'A', "Code")), 0);
  EXPECT_EQ(V(FileName(1)), "articulos");
  EXPECT_EQ(FileByReference(S("ARTICULOS")), 1);
  EXPECT_EQ(FieldByName(1, S("Code")), 1);
  EXPECT_EQ(FieldByName(1, S("CODE")), 0xFFFF);  // field names are exact
  // The flag acts while names are loaded, so the dictionary is read again after setting it. File
  // names then keep their case and references must match it exactly.
  SysIntFlag(kSysAuxStat, kAuxCaseNames, true);
  ASSERT_EQ(Load(FileL(1, "ArtIculos") + FieldL(4, 'A', "Code")), 0);
  EXPECT_EQ(V(FileName(1)), "ArtIculos");
  EXPECT_EQ(FileByReference(S("articulos")), 0);
  EXPECT_EQ(FileByReference(S("ArtIculos")), 1);
  SysIntFlag(kSysAuxStat, kAuxCaseNames, false);

  ASSERT_EQ(LoadSample(), 0);
  SysIntSet(kSysCurFil, 1);
  // An empty reference means the current file held in kSysCurFil; 0 is the answer for a name that
  // is not found.
  EXPECT_EQ(FileByReference(S("")), 1);
  EXPECT_EQ(FileByReference(S("2")), 2);
  EXPECT_EQ(FileByReference(S("tickets")), 2);
  EXPECT_EQ(FileByReference(S("nothing")), 0);
  // Numbers that name no file, 0 and those above the file count of 3, fall back to the current
  // file.
  for (uint16_t f : {0, 255, 4, 200}) EXPECT_EQ(FileResolve(f), 1) << f;
  EXPECT_EQ(FileResolve(3), 3);

  // A reference is a field name or number followed by the file in braces. With nothing before the
  // braces it stands for the file's own number, reported as field 0 of type N. A fault in the
  // field part gives SINTAXERROR, and a file that cannot be found gives FILEOUTBOUND.
  const struct {
    const char* ref;
    Status error;
    uint16_t file, number;
    char type;
  } cases[] = {
      {"PRICE{}", 0, 1, 3, '2'},
      {"{2}", 0, 2, 0, 'N'},
      {"3{ARTICULOS}", 0, 1, 3, '2'},
      {"1{tickets}", 0, 2, 1, 'N'},
      {"N_LINE{2}", 0, 2, 2, 'N'},
      {"NAME{familias}", 0, 3, 2, 'A'},
      {"PRICE{articulos", SINTAXERROR, 0, 0, 0},
      {"PRICE{articulos}x", SINTAXERROR, 0, 0, 0},
      {"PRICE}articulos{", SINTAXERROR, 0, 0, 0},
      {"PRICE", SINTAXERROR, 0, 0, 0},
      {"NOPE{articulos}", SINTAXERROR, 0, 0, 0},
      {"price{articulos}", SINTAXERROR, 0, 0, 0},
      {"0{articulos}", SINTAXERROR, 0, 0, 0},
      {"5{articulos}", SINTAXERROR, 0, 0, 0},  // beyond its fields: never the next file's
      {"-1{articulos}", SINTAXERROR, 0, 0, 0},
      {"PRICE{9}", FILEOUTBOUND, 0, 0, 0},
      {"PRICE{0}", FILEOUTBOUND, 0, 0, 0},
      {"PRICE{nothing}", FILEOUTBOUND, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FieldEntry r = FieldReference(StrFromZ(c.ref));
    EXPECT_EQ(r.error, c.error) << c.ref;
    // On an error the other members are not part of what is checked, so the zeros in the table are
    // fillers.
    if (c.error) continue;
    EXPECT_EQ(r.file, c.file) << c.ref;
    EXPECT_EQ(r.number, c.number) << c.ref;
    EXPECT_EQ(r.type, c.type) << c.ref;
  }
  ErrorClear();
  EXPECT_EQ(FieldReference(S("PRICE{articulos")).error, SINTAXERROR);
  EXPECT_EQ(Context(), "Field:PRICE{articulos");
  SysIntSet(kSysCurFil, 0);
  // Without a current file the empty braces name nothing, although the same reference was valid
  // above with file 1 current.
  EXPECT_EQ(FieldReference(S("PRICE{}")).error, FILEOUTBOUND);
}

TEST_F(DictTest, FileCheckNamesFileAndField) {
  ASSERT_EQ(LoadSample(), 0);
  EXPECT_EQ(FileCheck(1, 4), 0);
  // kAnyField checks the file number alone.
  EXPECT_EQ(FileCheck(3, kAnyField), 0);
  // The sample has files 1 to 3 and file 1 has fields 1 to 4, so these are the values just outside
  // each range.
  const struct {
    uint16_t file, field;
    const char* context;
  } cases[] = {{0, 1, "(File:0, Field:1)"},
               {4, 1, "(File:4, Field:1)"},
               {1, 0, "(File:1, Field:0)"},
               {1, 5, "(File:1, Field:5)"}};
  for (const auto& c : cases) {
    ErrorClear();
    EXPECT_EQ(FileCheck(c.file, c.field), DATAOUTBOUND);
    EXPECT_EQ(Context(), c.context);
    EXPECT_EQ(RecordedModule(), ModDataFile);
  }
}

TEST_F(DictTest, NamesOnDisk) {
  ASSERT_EQ(Load(FileL(1, "articulos") + FieldL(2, 'A', "X") + FileL(2, "inventory_lines", "sub") +
                 FieldL(2, 'A', "X") + FileL(3, "ends", "dir\\") + FieldL(2, 'A', "X")),
            0);
  // A file without a folder of its own uses the one given to the load. A separator is added after
  // "sub" but not after "dir\", which already ends in one. Kinds 0 and 8 lie just outside the
  // valid range.
  const struct {
    uint16_t file, kind;
    std::string name;
  } cases[] = {
      {1, kNameBare, "articulos"},
      {1, kNameData, root_ + "\\articulos.FD"},
      {1, kNameIndex, root_ + "\\articulos.DIR"},
      {1, kNameNdx, root_ + "\\articulos.NDX"},
      {1, kNameReorg, root_ + "\\articulos.TMP"},
      {1, kNameText, root_ + "\\articulos.TXT"},
      {2, kNameData, "sub\\inventory_lines.FD"},
      {3, kNameData, "dir\\ends.FD"},
      {1, 0, "<error 168>"},
      {1, 8, "<error 168>"},
      {4, kNameData, "<error 168>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(DataFileName(c.file, c.kind)), c.name);
  // One flag gives the index the .NDX ending, the other cuts names on disk to eight characters:
  // "articulos" becomes "articulo". The bare name is not a name on disk and stays whole.
  SysIntFlag(kSysCompat, kCompatNdx | kCompatShortNames, true);
  EXPECT_EQ(Run(DataFileName(1, kNameIndex)), root_ + "\\articulo.NDX");
  EXPECT_EQ(Run(DataFileName(2, kNameData)), "sub\\inventor.FD");
  EXPECT_EQ(Run(DataFileName(2, kNameBare)), "inventory_lines");
  SysIntFlag(kSysCompat, kCompatNdx | kCompatShortNames, false);
  EXPECT_EQ(Run(FileNameList(kNameBare)), "articulos,inventory_lines,ends");
  // Temporary files are fresh names in TEMP, made so nobody else gets them.
  const char* old = std::getenv("TEMP");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved = old ? old : "";
  ::setenv("TEMP", host_.c_str(), 1);
  std::string a = Run(DataFileName(1, kNameTemp));
  std::string b = Run(DataFileName(1, kNameTemp));
  if (old)
    ::setenv("TEMP", saved.c_str(), 1);
  else
    ::unsetenv("TEMP");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(root_ + "\\", 0), 0u) << a;
  // The name is reserved by creating the file, so a second request cannot return the same one.
  EXPECT_TRUE(FsExists(a));
}

TEST_F(DictTest, RecordImagesAndFieldsThroughTheirTypes) {
  ASSERT_EQ(LoadSample(), 0);
  // Before the file's buffer exists.
  EXPECT_EQ(Image(1, kImageWork), "<error 169>");
  EXPECT_EQ(FieldSet(1, 3, S("1")), FILENOTINIT);
  EXPECT_EQ(V(FieldGet(1, 3, kImageWork)), "<error 169>");
  ErrorClear();
  // The field number is checked before the buffer: file 1 has no image yet, but the answer is the
  // bad number and not the missing setup.
  EXPECT_EQ(V(FieldGet(1, 9, kImageWork)), "<error 151>");
  EXPECT_EQ(RecordedCode(), BADFILENUMBER);
  EXPECT_EQ(RecordedModule(), ModBufferFld);
  EXPECT_EQ(V(RecordImage(7, kImageWork)), "<error 168>");

  ASSERT_EQ(RecordImageInit(1), 0);
  // Both images lie one after the other, 2 * 55 bytes.
  EXPECT_EQ(Image(1, kImageBoth), std::string(110, ' '));
  const std::string long_text(40, 'x');
  // Text is filled with blanks or cut on the right, numbers are aligned right with the field's
  // decimals. 1.005 has to become 1.01; a binary double holds slightly less than that value and
  // would round to 1.00.
  const struct {
    uint16_t field;
    const char* value;
    const char* stored;
  } cases[] = {
      {1, "12", "12        "},  // fitted as stored; the zeros of C come from typing
      {1, "", "          "},
      {2, long_text.c_str(), nullptr},
      {2, "Widget", "Widget                        "},
      {3, "12.5", "     12.50"},
      {3, "1.005", "      1.01"},
      {3, "-3", "     -3.00"},
      {4, "21", "21.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FieldSet(1, c.field, StrFromZ(c.value)), 0) << c.value;
    // The row without a stored text is the 40-letter value, of which the field keeps its 30 bytes.
    std::string want = c.stored ? c.stored : std::string(30, 'x');
    EXPECT_EQ(V(FieldGet(1, c.field, kImageWork)), want) << c.value;
  }
  EXPECT_EQ(mark_, StrMark());
  // A number too wide leaves the field (and everything else) as it was.
  std::string before = Image(1, kImageBoth);
  EXPECT_EQ(FieldSet(1, 4, S("123456")), DATAOUTBOUND);
  EXPECT_EQ(FieldSet(1, 5, S("1")), DATAOUTBOUND);
  // An error string passed as the value comes back as the status, so a failed computation cannot
  // be written into the record.
  EXPECT_EQ(FieldSet(1, 3, StrError(OUTOFMEMORY)), OUTOFMEMORY);
  EXPECT_EQ(Image(1, kImageBoth), before);
  // Only image 1 changed; image 2 is still blank.
  EXPECT_EQ(Image(1, kImageRead), std::string(55, ' '));
  // Modified means that the work and read images differ, so copying one over the other in either
  // direction clears it.
  EXPECT_EQ(RecordModified(1), 1);
  EXPECT_EQ(RecordCopy(1, kCopyWorkToRead), 0);
  EXPECT_EQ(RecordModified(1), 0);
  EXPECT_EQ(Image(1, kImageRead), Image(1, kImageWork));
  EXPECT_EQ(FieldSet(1, 2, S("Other")), 0);
  EXPECT_EQ(RecordCopy(1, 7), 0);  // other directions copy nothing
  EXPECT_EQ(RecordModified(1), 1);
  EXPECT_EQ(RecordCopy(1, kCopyReadToWork), 0);
  // The read image still held the value from before "Other", and copying it back undoes the
  // change.
  EXPECT_EQ(V(FieldGet(1, 2, kImageWork)).substr(0, 6), "Widget");
  EXPECT_EQ(RecordClear(1), 0);
  EXPECT_EQ(Image(1, kImageBoth), std::string(110, ' '));

  // Dates and other types of the tickets file.
  ASSERT_EQ(RecordImageInit(2), 0);
  EXPECT_EQ(FieldSet(2, 3, S("20240115")), 0);
  EXPECT_EQ(FieldSet(2, 5, S("2.5")), 0);
  EXPECT_EQ(FieldSet(2, 1, S("42")), 0);
  // The bytes follow the widths 8, 4, 8, 10, 9 and 10. Fields that were not set stay blank, and
  // 2.5 gets three decimals in its nine bytes.
  EXPECT_EQ(Image(2, kImageWork),
            "      42    20240115          "
            "    2.500"
            "          ");
  // Through a reference.
  SysIntSet(kSysCurFil, 2);
  EXPECT_EQ(FieldSetByReference(S("N_LINE{}"), S("3")), 0);
  EXPECT_EQ(V(FieldGet(2, 2, kImageWork)), "   3");
  // Braces alone can be read as the file's number but name no field, so there is nothing to assign
  // to.
  EXPECT_EQ(FieldSetByReference(S("{}"), S("3")), SINTAXERROR);
  EXPECT_EQ(FieldSetByReference(S("X{}"), S("3")), SINTAXERROR);
  // Re-created images are blank again; freed ones are not set up.
  ASSERT_EQ(RecordImageInit(2), 0);
  EXPECT_EQ(Image(2, kImageWork), std::string(49, ' '));
  RecordImageFree(2);
  EXPECT_EQ(Image(2, kImageWork), "<error 169>");
}

TEST_F(DictTest, KeyValuesAndAssignment) {
  ASSERT_EQ(LoadSample(), 0);
  ASSERT_EQ(RecordImageInit(2), 0);
  std::string rec = "00000012000320240115";
  EXPECT_EQ(Run(KeyValue(2, 1, S(rec))), "000000120003");
  EXPECT_EQ(Run(KeyValue(2, 2, S(rec))), "2024011500000012");
  // Bytes beyond the record read as blanks.
  EXPECT_EQ(Run(KeyValue(2, 2, S("0000"))), std::string(8, ' ') + "0000    ");
  EXPECT_EQ(Run(KeyValue(2, 3, S(rec))), "<error 168>");
  EXPECT_EQ(Run(KeyValue(9, 1, S(rec))), "<error 168>");

  uint16_t fields[kMaxKeySegments], n = 0;
  EXPECT_EQ(KeyFields(2, 2, fields, &n), 0);
  ASSERT_EQ(n, 2);
  // Segments are matched to fields by offset: 12 is the start of field 3 and 0 that of field 1, in
  // key order.
  EXPECT_EQ(fields[0], 3);
  EXPECT_EQ(fields[1], 1);

  EXPECT_EQ(KeyAssign(2, 1, S("000000120003")), 0);
  // Assigning and reading back must give the same key, so the leading zeros have to survive in the
  // N fields.
  EXPECT_EQ(Run(KeyValue(2, 1, RecordImage(2, kImageWork))), "000000120003");
  // The value ends early: only the fields it reaches are assigned.
  RecordClear(2);
  EXPECT_EQ(KeyAssign(2, 1, S("77")), 0);
  EXPECT_EQ(Image(2, kImageWork).substr(0, 12), "      77    ");
  EXPECT_EQ(KeyAssign(2, 1, S("")), 0);
  EXPECT_EQ(KeyAssign(2, 5, S("1")), DATAOUTBOUND);

  // A segment beyond every field, and a key without segments.
  ASSERT_EQ(Load(FileL(1, "k") + FieldL(4, 'A', "A") + FieldL(2, 'A', "B") + KeyL(31, "0005002") +
                 KeyL(31, "0007001") + "31\r\n"),
            0);
  // The record is 4 + 2 = 6 bytes long. Key 1 starts at offset 4, which is field 2; key 2 starts
  // at offset 6, past the last field, which the load accepts but KeyFields cannot resolve.
  EXPECT_EQ(KeyFields(1, 1, fields, &n), 0);
  EXPECT_EQ(fields[0], 2);
  EXPECT_EQ(KeyFields(1, 2, fields, &n), INTERNALERROR);
  EXPECT_EQ(KeyFields(1, 3, fields, &n), 0);
  // A key without segments is treated as a key on field 1.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(fields[0], 1);
  EXPECT_EQ(Run(KeyValue(1, 2, S("abcdef"))), " ");
}

TEST_F(DictTest, ControlBlocks) {
  ASSERT_EQ(LoadSample(), 0);
  DataFileCtrl* c = DataFileCtrlOf(2);
  EXPECT_EQ(c->current_key, 1);
  EXPECT_EQ(c->last_status, 2);
  EXPECT_EQ(c->data_stream, 0xFFFF);
  EXPECT_EQ(c->relation_base, 0xFFFF);
  EXPECT_EQ(c->selection, 0);
  EXPECT_EQ(c->open_mode, 0);
  c->open_mode = 9;
  c->current_key = 2;
  // The same block is returned on each call, so a change made through one pointer is seen through
  // the other, and the reset below works in place.
  EXPECT_EQ(DataFileCtrlOf(2)->open_mode, 9);
  DataFileCtrlReset(2);
  EXPECT_EQ(c->open_mode, 0);
  EXPECT_EQ(c->current_key, 1);
  // Another number is an internal error.
  static int ended = 0;
  // The counter is static so that the lambda can use it without a capture, and it is set again
  // here because a repeated run in the same process would keep the old count.
  ended = 0;
  AssertSetEnd([] { ++ended; });
  // File 4 does not exist. With the end handler replaced the call returns, and the block it gives
  // must not be that of a real file, or a caller's writes would damage it.
  DataFileCtrl* scratch = DataFileCtrlOf(4);
  AssertSetEnd(nullptr);
  EXPECT_EQ(ended, 1);
  EXPECT_NE(scratch, DataFileCtrlOf(3));
  // The log is looked for in the test folder because SetUp made that the current one.
  EXPECT_NE(Get("assertions.log").find("DataFileCtrl"), std::string::npos);
}

TEST_F(DictTest, ExpressionsReachFieldsByReference) {
  ASSERT_EQ(LoadSample(), 0);
  ASSERT_EQ(RecordImageInit(1), 0);
  auto eval = [&](const char* text) { return Run(EvaluateText(StrFromZ(text))); };
  // The value of an assignment is the number itself, while the field stores it in its own format,
  // ten bytes with two decimals.
  EXPECT_EQ(eval("PRICE{articulos}=3.5"), "3.5");
  EXPECT_EQ(V(FieldGet(1, 3, kImageWork)), "      3.50");
  EXPECT_EQ(eval("PRICE{articulos}*2"), "7");
  EXPECT_EQ(eval("DESCRIPTION{articulos}='Widget'"), "Widget");
  // The pattern is needed to match without regard to the blanks that fill the field after
  // "Widget".
  EXPECT_EQ(eval("DESCRIPTION{1}=='Widget*'"), "1");
  EXPECT_EQ(eval("{tickets}"), "2");
  EXPECT_EQ(eval("VAT{articulos}=PRICE{articulos}*6"), "21");
  EXPECT_EQ(V(FieldGet(1, 4, kImageWork)), "21.00");
  EXPECT_EQ(eval("NOPE{articulos}"), "<error 147>");
  EXPECT_EQ(eval("PRICE{nothing}"), "<error 161>");
  // An image was set up for file 1 alone, so a field of file 2 is known but cannot be read.
  EXPECT_EQ(eval("NUMBER{tickets}"), "<error 169>");  // not open
  // Decimals are given up before a number is refused.
  EXPECT_EQ(eval("VAT{articulos}=1000"), "1000");
  EXPECT_EQ(eval("VAT{articulos}"), "1000");
  EXPECT_EQ(eval("VAT{articulos}=123456"), "<error 168>");
  EXPECT_EQ(eval("VAT{articulos}"), "1000");
}

// The start-up loads the dictionary, retrying from the DPATH folder, and gives
// every file a variable holding its number.
TEST_F(DictTest, StartUpLoadsTheDictionary) {
  ASSERT_EQ(::mkdir((host_ + "/shop").c_str(), 0700), 0);
  std::string dir = std::string(TL_SOURCE_DIR) + "/tests/fixtures/dict";
  std::string shop = root_ + "\\shop";
  // The current folder holds no dictionary at this point, so the first try fails and the files can
  // come from the DPATH folder alone.
  ASSERT_EQ(StoreCommandLine(S("prog /DPATH=\"" + FsFromHost(dir) + "\"")), 0);
  ASSERT_EQ(AppStart(S("TL0011"), S("Test"), kStartLoadDictionary, nullptr), 0);
  EXPECT_EQ(FileCount(), 3);
  // VarGet leaves the value in the string area, where StrNewest finds it, and it is released after
  // reading. Numbers are held scaled by the precision, so the division brings back the plain
  // integer.
  auto integer = [&](const char* name) {
    EXPECT_EQ(VarGet(StrFromZ(name)), 0);
    int64_t v = VarValueNumber(StrNewest());
    StrRelease(mark_);
    return v / NumScaleUp(1, NumPrecision());
  };
  EXPECT_EQ(integer("articulos"), 1);
  EXPECT_EQ(integer("tickets"), 2);
  EXPECT_EQ(integer("familias"), 3);
  EXPECT_EQ(V(FileFolder(1)), FsFromHost(dir));

  // A broken dictionary in both places fails the start with its code.
  Put("shop/TLDICC.DAT", FileL(1, "a") + KeyL(33, "0001001"));
  EnvSet(kEnvSecSystem, kEnvItemDocPath, S(""));
  ASSERT_EQ(StoreCommandLine(S("prog /DPATH=\"" + shop + "\"")), 0);
  EXPECT_EQ(AppStart(S("TL0011"), S("Test"), kStartLoadDictionary, nullptr), BADINPUTDATA);
  // The failed load has already replaced the three files of the first start with the one it read
  // before the bad line.
  EXPECT_EQ(FileCount(), 1);
}

}  // namespace
}  // namespace datatest
}  // namespace tl
