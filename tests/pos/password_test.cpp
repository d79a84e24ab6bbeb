// The administrator password: Argon2id hashes, the check of an entry against
// a hash or an older file's clear text, and the clear text replaced by its
// hash when the configuration is saved.
#include "pos/password.h"

#include "pos_fixture.h"

namespace tl {
namespace {

using postest::S;
using postest::ShopFixture;

using PosPasswordTest = ShopFixture;

TEST_F(PosPasswordTest, HashIsSaltedArgon2idAndVerifies) {
  ASSERT_EQ(Start(), 0);
  uint16_t m = StrMark();
  DynString h1 = PosPasswordHash(S("Secret 1"));
  DynString h2 = PosPasswordHash(S("Secret 1"));
  ASSERT_FALSE(StrIsError(h1));
  ASSERT_FALSE(StrIsError(h2));
  const std::string a(StrView(h1)), b(StrView(h2));
  EXPECT_EQ(a.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find("Secret"), std::string::npos);
  EXPECT_TRUE(PosPasswordIsHash(h1));
  EXPECT_TRUE(PosPasswordIsHash(S("  " + a + "\t")));
  EXPECT_FALSE(PosPasswordIsHash(S("Secret 1")));
  EXPECT_FALSE(PosPasswordIsHash(S("")));

  const struct {
    std::string entered;
    Status expected;
  } cases[] = {
      {"Secret 1", 0},
      {"'Secret 1'", 0},     // one pair of quotes is removed
      {"\"Secret 1\"", 0},
      {"''Secret 1''", PermissionDenied},
      {"secret 1", PermissionDenied},  // case counts
      {"Secret 1 ", PermissionDenied},
      {"Secret", PermissionDenied},
      {"", PermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    EXPECT_EQ(PosPasswordCheck(S(c.entered), h1), c.expected);
  }
  // The stored value is trimmed before it is read as a hash.
  EXPECT_EQ(PosPasswordCheck(S("Secret 1"), S("  " + a + "\t")), 0);
  EXPECT_EQ(StrCheck(PosPasswordHash(S(""))), BADINPUTDATA);
  // A damaged hash matches nothing.
  std::string broken = a.substr(0, a.size() - 3);
  EXPECT_EQ(PosPasswordCheck(S("Secret 1"), S(broken)), PermissionDenied);
  StrRelease(m);
}

TEST_F(PosPasswordTest, ClearTextOfAnOlderFileIsComparedByteForByte) {
  ASSERT_EQ(Start(), 0);
  const struct {
    std::string entered, stored;
    Status expected;
  } cases[] = {
      {"abc", "abc", 0},       {"abc", "  abc\t", 0},          {"'abc'", "abc", 0},
      {"ABC", "abc", PermissionDenied}, {"ab", "abc", PermissionDenied},
      {"abcd", "abc", PermissionDenied}, {" abc", "abc", PermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered + "|" + c.stored);
    EXPECT_EQ(PosPasswordCheck(S(c.entered), S(c.stored)), c.expected);
  }
}

TEST_F(PosPasswordTest, StoredPasswordIsTrimmedAndBlanksMeanNone) {
  ASSERT_EQ(Start(), 0);
  uint16_t m = StrMark();
  SetVar("PSW$", " \t ");
  EXPECT_EQ(StrView(PosPasswordStored()), "");
  SetVar("PSW$", "  abc ");
  EXPECT_EQ(StrView(PosPasswordStored()), "abc");
  StrRelease(m);
}

TEST_F(PosPasswordTest, EntryOfTheConfigurationScreen) {
  ASSERT_EQ(Start(), 0);
  // A new entry is stored as its hash (quotes removed as the check does).
  ASSERT_EQ(PosPasswordSet(S("'open sesame'"), S("")), 0);
  const std::string hash = Var("PSW$");
  EXPECT_TRUE(PosPasswordIsHash(S(hash)));
  EXPECT_EQ(PosPasswordCheck(S("open sesame"), S(hash)), 0);
  // An empty entry keeps what was stored.
  ASSERT_EQ(PosPasswordSet(S(""), S(hash)), 0);
  EXPECT_EQ(Var("PSW$"), hash);
  ASSERT_EQ(PosPasswordSet(S("   "), S("")), 0);
  EXPECT_EQ(Var("PSW$"), "");
}

TEST_F(PosPasswordTest, ClearTextIsReplacedByItsHashWhenTheConfigurationIsSaved) {
  // An older configuration file with the password in the clear, and an
  // assignment of its own that the save must keep.
  Put("TLCLCUSR.DAT",
      "NOM$='Old Name'\r\nPSW$='  Open,Sesame '\r\nNOTE$='kept'\r\nVEN$='Ana,Luis'\r\n");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Var("PSW$"), "  Open,Sesame ");
  EXPECT_EQ(PosPasswordCheck(S("Open,Sesame"), S(Var("PSW$"))), 0);

  SetVar("NOM$", "Tillora Demo Shop");
  ASSERT_EQ(PosConfigSave(), 0);
  const std::string file = Get("TLCLCUSR.DAT");
  EXPECT_EQ(file.find("Sesame"), std::string::npos) << file;
  EXPECT_NE(file.find("PSW$='$argon2id$"), std::string::npos) << file;
  EXPECT_NE(file.find("NOM$='Tillora Demo Shop'"), std::string::npos) << file;
  EXPECT_NE(file.find("NOTE$='kept'"), std::string::npos) << file;
  // The listed variables come first, in the screen's field order.
  EXPECT_LT(file.find("NOM$="), file.find("DIR$="));
  EXPECT_LT(file.find("DIR$="), file.find("CIF$="));
  EXPECT_LT(file.find("CIF$="), file.find("VEN$="));
  EXPECT_LT(file.find("VEN$="), file.find("PSW$="));
  EXPECT_LT(file.find("PSW$="), file.find("WPR$="));
  EXPECT_LT(file.find("WPR$="), file.find("NOTE$="));
  EXPECT_TRUE(PosPasswordIsHash(S(Var("PSW$"))));
  EXPECT_EQ(End(), 0);

  // The next run reads the hash and still accepts the same password.
  ASSERT_EQ(Start(), 0);
  const std::string stored = Var("PSW$");
  EXPECT_TRUE(PosPasswordIsHash(S(stored)));
  EXPECT_EQ(PosPasswordCheck(S("Open,Sesame"), S(stored)), 0);
  EXPECT_EQ(PosPasswordCheck(S("open,sesame"), S(stored)), PermissionDenied);
  EXPECT_EQ(Var("NOTE$"), "kept");
  // Saving again keeps the hash as it is.
  ASSERT_EQ(PosConfigSave(), 0);
  EXPECT_EQ(Var("PSW$"), stored);
}

TEST_F(PosPasswordTest, EmptyPasswordIsSavedEmpty) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PosConfigSave(), 0);
  EXPECT_NE(Get("TLCLCUSR.DAT").find("PSW$=''"), std::string::npos) << Get("TLCLCUSR.DAT");
  EXPECT_EQ(Var("PSW$"), "");
}

}  // namespace
}  // namespace tl
