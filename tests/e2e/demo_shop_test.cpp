// The demo shop installation (demo/shop): a working copy made by
// scripts/demo-shop.sh, its item file checked against the fixed catalogue,
// and the installation's own expressions (the update relation, the amount
// pop-up conditions, the item rewrite of the closes) run by the runtime
// console on that copy. Also the column layout of its screen files and
// templates, which the program reads by position.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kShop = std::string(TL_SOURCE_DIR) + "/demo/shop";

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Proc {
  std::string out;
  int status;
};

Proc Shell(const std::string& cmd) {
  Proc r{"", -1};
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Tlx() { return std::string(TL_BINARY_DIR) + "/tools/tlx"; }

Proc TlxIn(const std::string& dir, const std::vector<std::string>& args) {
  std::string cmd = Tlx() + " -C " + Quote(dir);
  for (const std::string& a : args) cmd += " " + Quote(a);
  return Shell(cmd);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parameters of screen n of TLMAIN.PPN: NAME -> value (quotes removed).
std::map<std::string, std::string> Params(int screen) {
  std::map<std::string, std::string> p;
  for (const std::string& l : Lines(ReadFile(kShop + "/TLMAIN.PPN"))) {
    if (l.size() < 4 || std::stoi(l.substr(0, 2)) != screen) continue;
    const std::string content = l.substr(3);
    const size_t eq = content.find('=');
    std::string v = content.substr(eq + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    p[content.substr(0, eq)] = v;
  }
  return p;
}

std::string Item(const std::string& list, char sep, size_t n) {  // 1-based, no quotes inside
  size_t at = 0;
  for (size_t i = 1; i < n; ++i) {
    at = list.find(sep, at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return list.substr(at, list.find(sep, at) - at);
}

class DemoShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_demo_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    parent_ = tmpl;
    dir_ = parent_ + "/shop";
    Proc r = Shell(std::string(TL_SOURCE_DIR) + "/scripts/demo-shop.sh " + Quote(dir_) + " " +
                  Quote(Tlx()));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  void TearDown() override { std::system(("rm -rf '" + parent_ + "'").c_str()); }
  // Evaluates the expressions in order on the shop with its data files open
  // (items and cash read-write, tickets current, as the sales screen opens
  // them); one output line per expression.
  std::vector<std::string> Eval(const std::vector<std::string>& exprs) {
    std::vector<std::string> args = {"eval", "FILESEL('" + Params(1)["OPEN$"] + "')"};
    args.insert(args.end(), exprs.begin(), exprs.end());
    args.push_back("FILESEL('RESTORE')");
    Proc r = TlxIn(dir_, args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> out = Lines(r.out);
    EXPECT_EQ(out.size(), exprs.size() + 2) << r.out;
    if (out.size() < 2) return {};
    return std::vector<std::string>(out.begin() + 1, out.end() - 1);
  }
  std::string parent_, dir_;
};

TEST_F(DemoShopTest, WorkingCopyHoldsTheFixedCatalogue) {
  // Code, button text, price, VAT, in key order: pages before their items.
  const char* const catalogue[] = {
      "01|Bakery/#9||10.00",         "01001|Baguette|1.10|10.00",
      "01002|Croissant|1.25|10.00",  "01003|Rye bread|2.40|10.00",
      "01004|Muffin/#4|1.80|10.00",  "01005|Cake slice|2.90|10.00",
      "01006|Cookies|3.20|10.00",    "01009|Bakery misc.|0.00|10.00",
      "02|Drinks/#5||21.00",         "02001|Water 0.5 L|0.90|21.00",
      "02002|Orange juice|2.10|21.00", "02003|Cola|1.50|21.00",
      "02004|Coffee|1.40|21.00",     "02005|Tea|1.30|21.00",
      "02006|Beer|2.20|21.00",       "02007|Red wine|7.50|21.00",
      "02009|Drinks misc.|0.00|21.00", "03|Fruit/#6||4.00",
      "03001|Apples 1 kg|2.30|4.00", "03002|Bananas 1 kg|1.90|4.00",
      "03003|Oranges 1 kg|2.10|4.00", "03004|Tomatoes 1 kg|2.60|4.00",
      "03005|Lettuce|1.10|4.00",     "03006|Potatoes 2 kg|2.80|4.00",
      "03009|Fruit misc.|0.00|4.00", "04|Deli/#7||10.00",
      "04001|Ham 100 g|3.50|10.00",  "04002|Cheese 100 g|2.95|10.00",
      "04003|Olives|1.75|10.00",     "04004|Salami 100 g|2.60|10.00",
      "04005|Hummus|2.25|10.00",     "04009|Deli misc.|0.00|10.00",
      "04099|Return|0.00|10.00",
  };
  Proc dump = TlxIn(dir_, {"dump", "articulos"});
  ASSERT_EQ(dump.status, 0) << dump.out;
  std::vector<std::string> recs = Lines(dump.out);
  ASSERT_EQ(recs.size(), std::size(catalogue));
  auto field = [](const std::string& rec, size_t off, size_t w) {
    std::string f = rec.substr(off, w);
    f.erase(0, f.find_first_not_of(' '));
    f.erase(f.find_last_not_of(' ') + 1);
    return f;
  };
  for (size_t i = 0; i < recs.size(); ++i) {
    const std::string& r = recs[i];
    ASSERT_GE(r.size(), 61u);
    const std::string code = field(r, 0, 5);
    std::string got = code + "|" + field(r, 5, 30) + "|" + field(r, 35, 10) + "|" + field(r, 45, 6);
    if (code.size() == 2) got = code + "|" + field(r, 5, 30) + "||" + field(r, 45, 6);
    EXPECT_EQ(got, catalogue[i]);
    EXPECT_EQ(field(r, 51, 10), code.size() == 2 ? "" : "100.00") << code;  // stock
  }
  EXPECT_EQ(TlxIn(dir_, {"check", "articulos"}).out, "ok 33\n");
  // A second copy over the first is refused: an installation is never overwritten.
  Proc again = Shell(std::string(TL_SOURCE_DIR) + "/scripts/demo-shop.sh " + Quote(dir_) + " " +
                    Quote(Tlx()));
  EXPECT_EQ(again.status, 2);
}

TEST_F(DemoShopTest, UpdateRelationLowersTheStockOfSoldItemsOnly) {
  std::string rel = Lines(ReadFile(dir_ + "/TLRELUP.DAT")).at(0);
  ASSERT_EQ(rel.substr(0, 4), "0200");  // tickets (file 2), relation 0 (always run)
  rel = rel.substr(4);
  std::vector<std::string> out = Eval({
      // A line of two croissants is added (+1)...
      "N_LINE{tickets}=1", "CODIGO{tickets}='01002'", "CANTIDAD{tickets}=2",
      "IMPORTE{tickets}=2.50", "_SGN=1", rel,
      // ...a header (no line number) changes nothing...
      "N_LINE{tickets}=''", rel,
      // ...a return line counts in the sales but not in the stock...
      "N_LINE{tickets}=2", "CODIGO{tickets}='04099'", "CANTIDAD{tickets}=1",
      "IMPORTE{tickets}=-3.00", rel,
      // ...and deleting one croissant line (-1) puts one back.
      "N_LINE{tickets}=1", "CODIGO{tickets}='01002'", "CANTIDAD{tickets}=1",
      "IMPORTE{tickets}=1.25", "_SGN=-1", rel});
  ASSERT_EQ(out.size(), 19u);
  for (size_t i : {5, 7, 12, 18}) EXPECT_EQ(out[i], "0") << i;  // the relation's results
  Proc item = TlxIn(dir_, {"find", "articulos", "01002"});
  EXPECT_EQ(item.out,
            "0\n01002Croissant                           1.25 10.00     99.00      1.00        1.25"
            "      1.00        1.25\n");
  Proc ret = TlxIn(dir_, {"find", "articulos", "04099"});
  EXPECT_EQ(ret.out,
            "0\n04099Return                              0.00 10.00    100.00      1.00       -3.00"
            "      1.00       -3.00\n");
  EXPECT_EQ(TlxIn(dir_, {"check", "articulos"}).out, "ok 33\n");
}

TEST_F(DemoShopTest, AmountPopUpsAndLineValuesFollowTheItem) {
  std::map<std::string, std::string> p = Params(1);
  const std::string price_cond = Item(Item(p["WINDOWS$"], ',', 1), ';', 2);
  const std::string return_cond = Item(Item(p["WINDOWS$"], ',', 2), ';', 2);
  // The pads' formats, with a captured text as the pad leaves it.
  auto filled = [&](int i) {
    std::string f = Item(Item(p["WINDOWS$"], ',', i), ';', 1);
    return f.replace(f.find("%s"), 2, "   12.50");
  };
  const std::string desc = Item(p["ASSIGN$"], ',', 3);
  const std::string price = Item(p["ASSIGN$"], ',', 6);
  const std::string vat = Item(p["ASSIGN$"], ',', 7);
  std::vector<std::string> out = Eval({
      "LD=0", filled(1), "RETURN#=3.20",
      "FILEFIND('01004';1)", price_cond, return_cond, desc, price, vat,  // a plain item
      "FILEFIND('02009';1)", price_cond, return_cond, price, vat,        // price capture
      "FILEFIND('04099';1)", price_cond, return_cond, price,             // the return
      "PEND", filled(2)});
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out[1], "12.5");
  EXPECT_EQ(std::vector<std::string>(out.begin() + 3, out.begin() + 9),
            (std::vector<std::string>{"0", "0", "0", "'Muffin'", "1.8", "10"}));
  EXPECT_EQ(std::vector<std::string>(out.begin() + 9, out.begin() + 14),
            (std::vector<std::string>{"0", "1", "0", "12.5", "21"}));
  EXPECT_EQ(std::vector<std::string>(out.begin() + 14, out.begin() + 18),
            (std::vector<std::string>{"0", "0", "1", "-3.2"}));
  EXPECT_EQ(out[18], "1");  // the description marked the amount as not yet in the ticket
  EXPECT_EQ(out[19], "12.5");
}

TEST_F(DemoShopTest, ClosesResetTheSalesCountersAndPeriodCloseTheirPeriodOnes) {
  const std::string wr = Params(1)["WR_EXP$"];
  ASSERT_FALSE(wr.empty());
  std::vector<std::string> out = Eval({
      "FILEFIND('01001';1)", "VENDIDO{articulos}=3", "IMPORTE{articulos}=3.30",
      "VEND.PER{articulos}=7", "IMP.PER{articulos}=7.70", "PER=0", wr,
      "VENDIDO{articulos}+IMPORTE{articulos}", "VEND.PER{articulos}", "IMP.PER{articulos}",
      "PER=1", wr, "VEND.PER{articulos}+IMP.PER{articulos}"});
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[7], "0");
  EXPECT_EQ(out[8], "7");
  EXPECT_EQ(out[9], "7.7");
  EXPECT_EQ(out[12], "0");
}

// The program reads these files by column; a shifted column breaks a screen
// or a template silently, so the layout is checked here.
TEST(DemoShopFiles, ScreenFilesAndTemplatesKeepTheirColumns) {
  int fields[3] = {0, 0, 0};
  for (const std::string& l : Lines(ReadFile(kShop + "/TLMAIN.PAN"))) {
    SCOPED_TRACE(l);
    ASSERT_GE(l.size(), 9u);
    const int screen = std::stoi(l.substr(1, 2));
    ASSERT_TRUE(screen == 1 || screen == 2);
    const std::string c = l.substr(3, l.size() - 4);  // the last column is ignored
    if (c[0] == '1') {
      ASSERT_EQ(c.size(), 12u);
      for (int i = 1; i < 11; ++i) ASSERT_TRUE(isdigit(uint8_t(c[i])));
      const int file = std::stoi(c.substr(5, 2)), width = std::stoi(c.substr(9, 2));
      EXPECT_TRUE(file <= 3 && width > 0);
      EXPECT_NE(std::string("123456789ABCDFLNPTV").find(c[11]), std::string::npos);
      ++fields[screen];
    } else {
      ASSERT_EQ(c[0], '0');
      for (int i = 1; i < 5; ++i) ASSERT_TRUE(isdigit(uint8_t(c[i])));
    }
  }
  // Every field has its variable in FD$ and its item in the per-field lists.
  for (int s : {1, 2}) {
    std::map<std::string, std::string> p = Params(s);
    int n = 1;
    for (char ch : p["FD$"]) n += ch == ',';
    EXPECT_EQ(n, fields[s]) << "screen " << s;
  }
  std::map<std::string, std::string> p1 = Params(1);
  for (const char* name : {"OPEN$", "WINDOWS$", "LNASSIGN$", "LNDEL$", "DOC$", "DOCSETS$",
                           "DOCNAME$", "COND$", "WR_EXP$", "ASSIGN$"})
    EXPECT_TRUE(p1.count(name)) << name;
  for (const std::string& l : Lines(ReadFile(kShop + "/TLMAIN.PPN"))) {
    EXPECT_LT(l.size(), 512u);
    EXPECT_EQ(std::count(l.begin(), l.end(), '"'), 2) << l;
  }

  for (const char* name :
       {"TLTICKET.PDC", "TLREGISTRY.PDC", "TLREG_FOOT.PDC", "TLCLOSE.PDC", "TLHISTOR.PDC"}) {
    for (std::string l : Lines(ReadFile(kShop + "/" + name))) {
      SCOPED_TRACE(std::string(name) + ": " + l);
      ASSERT_GE(l.size(), 6u);
      ASSERT_TRUE(isdigit(uint8_t(l[0])) && isdigit(uint8_t(l[1])));
      if (l.substr(0, 2) == "00") {  // a conditional line: condition, tab, the line
        const size_t tab = l.find('\t');
        ASSERT_NE(tab, std::string::npos);
        l = l.substr(0, 5) + l.substr(tab + 1);
      }
      const size_t sep = l.find_first_of("\x17\x18\x19", 5);
      ASSERT_NE(sep, std::string::npos);
      const std::string layout = l.substr(5, sep - 5);
      // The receipt, the closing report and the history print on 40 columns.
      if (std::string(name) == "TLTICKET.PDC" || std::string(name) == "TLCLOSE.PDC" ||
          std::string(name) == "TLHISTOR.PDC") {
        EXPECT_LE(layout.size(), 40u);
      }
      std::string exprs = l.substr(sep + 1);
      exprs = exprs.substr(0, exprs.find(" /"));
      const long pieces = std::count(layout.begin(), layout.end(), '|') + 1;
      const long given = exprs.empty() ? 0 : std::count(exprs.begin(), exprs.end(), ',') + 1;
      EXPECT_LE(given, pieces);
      EXPECT_LE(long(layout.size()), 80);
    }
  }
}

}  // namespace
