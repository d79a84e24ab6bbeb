// Printing through a real, private CUPS scheduler: raw jobs arrive byte for
// byte, destinations and the default are CUPS's, a scheduler that goes away
// in the middle of a job is a failure with nothing printed, and a PDF job of
// drawn pages arrives as that PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/cups.h"
#include "platform/cupsd_fixture.h"
#include "platform/pdfpage.h"

namespace tl {
namespace {

using tl_test::PdfPageObjects;
using tl_test::PrivateCupsd;

class CupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cupsd_.Start(&why)) GTEST_SKIP() << "no private CUPS scheduler: " << why;
  }
  void AddQueue(const std::string& name, bool make_default) {
    std::string why;
    ASSERT_TRUE(cupsd_.AddRawQueue(name, make_default, &why)) << why;
  }
  PrivateCupsd cupsd_;
};

// A receipt with every byte value a printer may get: ESC/POS codes, NUL,
// CR LF, Windows-1252 letters.
std::string ReceiptBytes() {
  std::string r = "\x1b@TILLORA SHOP\r\n2 x Caf\xe9  3,00\r\n\x1bp\x00\x19\xfa";
  for (int i = 0; i < 256; ++i) r += char(i);
  r += "\x1dV\x01";
  return r;
}

TEST_F(CupsTest, RawJobArrivesByteForByte) {
  AddQueue("Receipt", false);
  const std::string receipt = ReceiptBytes();
  CupsJob job;
  std::string err;
  ASSERT_TRUE(CupsJobStart("Receipt", "Tillora", kCupsFormatRaw, &job, &err)) << err;
  EXPECT_GT(job.id, 0);
  // Written in pieces, as a device hands them over.
  for (size_t at = 0; at < receipt.size(); at += 37)
    ASSERT_TRUE(CupsJobWrite(&job, receipt.data() + at, std::min<size_t>(37, receipt.size() - at),
                             &err))
        << err;
  ASSERT_TRUE(CupsJobFinish(&job, &err)) << err;
  EXPECT_EQ(job.id, 0);
  EXPECT_EQ(cupsd_.WaitReceived("Receipt", receipt.size()), receipt);
}

TEST_F(CupsTest, DestinationsAndTheDefault) {
  AddQueue("Office", false);
  std::string name;
  EXPECT_FALSE(CupsDefaultDest(&name)) << "no default yet, got " << name;
  AddQueue("Receipt", true);

  EXPECT_TRUE(CupsDestExists("Receipt"));
  EXPECT_TRUE(CupsDestExists("Office"));
  EXPECT_FALSE(CupsDestExists("Nowhere"));
  EXPECT_FALSE(CupsDestExists(""));
  // Names that can be no queue, nor reach one by another path.
  for (const char* bad : {"../printers/Receipt", "Receipt/", "Rec eipt", "Receipt#1", "Receipt\n"})
    EXPECT_FALSE(CupsDestExists(bad)) << bad;
  ASSERT_TRUE(CupsDefaultDest(&name));
  EXPECT_EQ(name, "Receipt");

  std::vector<CupsDest> dests = CupsDestList();
  ASSERT_EQ(dests.size(), 2u);
  for (const CupsDest& d : dests) EXPECT_EQ(d.is_default, d.name == "Receipt") << d.name;

  // A raw queue says nothing of its paper: A4 at 300 dpi.
  CupsPage page;
  CupsDestPage("Receipt", &page);
  EXPECT_GT(page.width_hmm, 5000);
  EXPECT_GT(page.length_hmm, page.width_hmm);
  EXPECT_GE(page.dpi, 72);
}

TEST_F(CupsTest, JobToAMissingDestinationFails) {
  AddQueue("Receipt", true);
  CupsJob job;
  std::string err;
  EXPECT_FALSE(CupsJobStart("Nowhere", "Tillora", kCupsFormatRaw, &job, &err));
  EXPECT_NE(err.find("Nowhere"), std::string::npos) << err;
  EXPECT_EQ(job.id, 0);
  EXPECT_FALSE(CupsJobWrite(&job, "x", 1, &err));
  EXPECT_FALSE(CupsJobFinish(&job, &err));
}

TEST_F(CupsTest, SchedulerStoppedMidJobPrintsNothing) {
  AddQueue("Receipt", true);
  CupsJob job;
  std::string err;
  ASSERT_TRUE(CupsJobStart("Receipt", "Tillora", kCupsFormatRaw, &job, &err)) << err;
  ASSERT_TRUE(CupsJobWrite(&job, "first half\r\n", 12, &err)) << err;
  cupsd_.Stop();
  // The rest of the document cannot go anywhere: the write or the end of
  // the document fails, and the job is never reported accepted.
  std::string rest(256 * 1024, 'x');
  bool wrote = CupsJobWrite(&job, rest.data(), rest.size(), &err);
  bool finished = wrote && CupsJobFinish(&job, &err);
  EXPECT_FALSE(finished);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(job.id, 0);

  // Started again, the scheduler prints nothing of the broken job, and
  // prints the next one.
  std::string why;
  ASSERT_TRUE(cupsd_.Start(&why)) << why;
  ASSERT_TRUE(CupsJobStart("Receipt", "Tillora", kCupsFormatRaw, &job, &err)) << err;
  ASSERT_TRUE(CupsJobWrite(&job, "next\r\n", 6, &err)) << err;
  ASSERT_TRUE(CupsJobFinish(&job, &err)) << err;
  EXPECT_EQ(cupsd_.WaitReceived("Receipt", 6), "next\r\n");
}

TEST_F(CupsTest, CancelledJobPrintsNothing) {
  AddQueue("Receipt", true);
  CupsJob job;
  std::string err;
  ASSERT_TRUE(CupsJobStart("Receipt", "Tillora", kCupsFormatRaw, &job, &err)) << err;
  ASSERT_TRUE(CupsJobWrite(&job, "never\r\n", 7, &err)) << err;
  CupsJobCancel(&job);
  EXPECT_EQ(job.id, 0);
  ASSERT_TRUE(CupsJobStart("Receipt", "Tillora", kCupsFormatRaw, &job, &err)) << err;
  ASSERT_TRUE(CupsJobWrite(&job, "after\r\n", 7, &err)) << err;
  ASSERT_TRUE(CupsJobFinish(&job, &err)) << err;
  // Jobs print in order: once the second is here, the first would have been.
  EXPECT_EQ(cupsd_.WaitReceived("Receipt", 7), "after\r\n");
}

// The sink of a PDF document that goes straight into a CUPS job.
bool ToJob(void* ctx, const char* data, size_t n) {
  std::string err;
  return CupsJobWrite(static_cast<CupsJob*>(ctx), data, n, &err);
}

TEST_F(CupsTest, PdfJobOfDrawnPages) {
  AddQueue("Office", true);
  CupsJob job;
  std::string err;
  ASSERT_TRUE(CupsJobStart("Office", "Report", kCupsFormatPdf, &job, &err)) << err;
  // 100 lines at 64 a page: two pages.
  PdfPages* doc = PdfPagesOpen(2480, 3508, 300, "Report", &ToJob, &job, &err);
  ASSERT_NE(doc, nullptr) << err;
  ASSERT_TRUE(PdfPagesSetFont(doc, "Lucida Console", 40, 27, 400));
  for (int line = 0; line < 100; ++line) {
    if (line % 64 == 0) {
      ASSERT_TRUE(PdfPagesBeginPage(doc));
    }
    std::string text = "Line " + std::to_string(line + 1);
    int advance = 0;
    ASSERT_TRUE(PdfPagesText(doc, 140, 175 + (line % 64) * 50, text.data(), text.size(), &advance));
  }
  ASSERT_TRUE(PdfPagesClose(doc, &err)) << err;
  ASSERT_TRUE(CupsJobFinish(&job, &err)) << err;

  std::string got = cupsd_.WaitReceived("Office", 1000);
  for (int waited = 0; got.find("%%EOF") == std::string::npos && waited < 5000; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = cupsd_.Received("Office");
  }
  ASSERT_EQ(got.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(got.find("%%EOF"), std::string::npos);
  EXPECT_EQ(PdfPageObjects(got), 2);
}

}  // namespace
}  // namespace tl
