// Opening product files first in the probe program: what a child's end means for the file,
// the limits, the memory of files found safe, and registration refusing an unsafe file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "product_model/file_probe.h"
#include "product_model/product_object.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kivo::model {
namespace {

using test::TempDir;

// A stand-in probe program: a shell script that is called as the real one is
// ("--cpu N --memory M -- FILE") and records each call in `calls` beside it.
std::string fakeProbe(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.file(name);
  std::ofstream(path) << "#!/bin/sh\necho \"$6\" >> " << test::shellQuote(dir.file(name + ".calls")) << "\n"
                      << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

int callsOf(const TempDir& dir, const std::string& name) {
  std::ifstream in(dir.file(name + ".calls"));
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string someFile(const TempDir& dir, const std::string& bytes = "product bytes") {
  const std::string path = dir.file("product.h5");
  test::writeBytes(path, bytes);
  return path;
}

class FileProbe : public ::testing::Test {
 protected:
  void SetUp() override { forgetProbedFiles(); }
  void TearDown() override { forgetProbedFiles(); }
  TempDir dir_;
};

TEST_F(FileProbe, TheChildsEndDecidesWhetherTheFileIsSafe) {
  struct Case {
    const char* name;
    const char* body;
    int expected;
  };
  const Case cases[] = {
      {"read", "exit 0", kProbeSafe},
      {"refused", "exit 10", kProbeRefused},
      {"crashed", "kill -SEGV $$", kProbeUnsafe},
      {"aborted", "kill -ABRT $$", kProbeUnsafe},
      {"killed", "kill -KILL $$", kProbeUnsafe},
      {"sanitizer_report", "exit 1", kProbeUnsafe},
      {"usage", "exit 11", kProbeUnsafe},
  };
  const std::string file = someFile(dir_);
  for (const Case& c : cases) {
    forgetProbedFiles();
    EXPECT_EQ(probeProductFile(fakeProbe(dir_, c.name, c.body), file), c.expected) << c.name;
    EXPECT_EQ(callsOf(dir_, c.name), 1) << c.name;
  }
}

TEST_F(FileProbe, AChildPastItsTimeIsStoppedAndTheFileRefused) {
  const std::string pidFile = dir_.file("pid");
  const std::string probe = fakeProbe(dir_, "hang", "echo $$ > " + test::shellQuote(pidFile) + "\nexec sleep 60");
  ProbeLimits limits;
  limits.wallMs = 300;
  EXPECT_EQ(probeProductFile(probe, someFile(dir_), limits), kProbeUnsafe);
  // The child is gone, not left running.
  std::ifstream in(pidFile);
  pid_t pid = 0;
  ASSERT_TRUE(in >> pid);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(FileProbe, TheChildIsToldItsProcessorLimit) {
  // The real probe program limits itself with the numbers it is given, as this stand-in does.
  const std::string probe = fakeProbe(dir_, "spin", "ulimit -t \"$2\"\nwhile :; do :; done");
  ProbeLimits limits;
  limits.cpuSeconds = 1;
  limits.wallMs = 60000;
  EXPECT_EQ(probeProductFile(probe, someFile(dir_), limits), kProbeUnsafe);
}

TEST_F(FileProbe, NoProbeProgramMeansNothingWasChecked) {
  EXPECT_EQ(probeProductFile(dir_.file("no-such-probe"), someFile(dir_)), kProbeUnavailable);
  EXPECT_EQ(probeProductFile("", someFile(dir_)), kProbeUnavailable);
}

TEST_F(FileProbe, AFileFoundSafeIsCheckedAgainOnlyWhenItChanges) {
  const std::string read = fakeProbe(dir_, "read", "exit 0");
  const std::string file = someFile(dir_);
  EXPECT_EQ(probeProductFile(read, file), kProbeSafe);
  EXPECT_EQ(probeProductFile(read, file), kProbeSafe);
  EXPECT_EQ(callsOf(dir_, "read"), 1);

  std::ofstream(file, std::ios::app) << "more bytes";
  EXPECT_EQ(probeProductFile(read, file), kProbeSafe);
  EXPECT_EQ(callsOf(dir_, "read"), 2);

  // A file the child refused or could not survive is asked about every time.
  const std::string refused = fakeProbe(dir_, "refused", "exit 10");
  const std::string crashed = fakeProbe(dir_, "crashed", "kill -SEGV $$");
  const std::string other = dir_.file("other.h5");
  test::writeBytes(other, "x");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(probeProductFile(refused, other), kProbeRefused);
    EXPECT_EQ(probeProductFile(crashed, other), kProbeUnsafe);
  }
  EXPECT_EQ(callsOf(dir_, "refused"), 2);
  EXPECT_EQ(callsOf(dir_, "crashed"), 2);
}

// The real probe program on the sample products and on files that are no products.
TEST_F(FileProbe, TheProbeProgramReadsProductsAndRefusesOtherFilesCleanly) {
  const std::string probe = std::string(KIVO_BIN_DIR) + "/kivo-probe";
  std::vector<std::string> products;
  for (const auto& e : std::filesystem::directory_iterator(KIVO_SAMPLE_DIR)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.front() != '.') products.push_back(e.path().string());
  }
  ASSERT_GE(products.size(), 10u);
  for (const std::string& p : products) {
    const test::CommandResult r = test::runProgram("kivo-probe", {"--", p});
    EXPECT_EQ(r.status, kProbeExitRead) << p;
  }
  // A product cut off in the middle, a text file and a missing file are refused, not crashed on.
  const std::string cut = dir_.file("GW1AM2_cut_L1SGBTBR_2220220.h5");
  const std::string whole = test::readBytes(products.front());
  test::writeBytes(cut, whole.substr(0, whole.size() / 2));
  test::writeBytes(dir_.file("notes.txt"), "no product\n");
  for (const std::string& f : {cut, dir_.file("notes.txt"), dir_.file("missing.h5")}) {
    const test::CommandResult r = test::runProgram("kivo-probe", {"--", f});
    EXPECT_TRUE(r.status == kProbeExitRead || r.status == kProbeExitRefused) << f << " " << r.status;
    EXPECT_NE(probeProductFile(probe, f), kProbeUnsafe) << f;
  }
  EXPECT_EQ(test::runProgram("kivo-probe", {}).status, kProbeExitUsage);
  EXPECT_EQ(test::runProgram("kivo-probe", {"--cpu", "x", "--", cut}).status, kProbeExitUsage);
}

TEST_F(FileProbe, RegistrationRefusesAFileTheProbeDoesNotSurvive) {
  const std::string sample = std::string(KIVO_SAMPLE_DIR) + "/GW1AM2_201207031905_234A_L1SGBTBR_2220220.h5";
  ComPrdctMngmnt crashing(ProductObjectSettings{"", nullptr, 0, fakeProbe(dir_, "crashed", "kill -SEGV $$")});
  int slot = 7;
  std::string name;
  int projection = -1;
  bool known = false;
  EXPECT_EQ(crashing.ComOpenPrdctFile(sample, slot, name, projection, known), -5);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(crashing.ComGetSlotCount(), 0);

  // A file that is no product is never handed to the probe: its own refusal stands.
  const std::string text = dir_.file("notes.h5");
  test::writeBytes(text, "no product\n");
  EXPECT_EQ(crashing.ComOpenPrdctFile(text, slot, name, projection, known), -2);

  // A file the probe's reader refused is not opened here either, and gets the same result.
  ComPrdctMngmnt refusing(ProductObjectSettings{"", nullptr, 0, fakeProbe(dir_, "refused", "exit 10")});
  EXPECT_EQ(refusing.ComOpenPrdctFile(sample, slot, name, projection, known), -2);
  EXPECT_EQ(refusing.ComGetSlotCount(), 0);

  ComPrdctMngmnt probed(ProductObjectSettings{"", nullptr, 0, std::string(KIVO_BIN_DIR) + "/kivo-probe"});
  EXPECT_EQ(probed.ComOpenPrdctFile(sample, slot, name, projection, known), 0);
  EXPECT_EQ(name, "AMSR2 Level 1B");
  EXPECT_EQ(callsOf(dir_, "crashed"), 1);
}

}  // namespace
}  // namespace kivo::model
