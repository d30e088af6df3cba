// Files that crash the HDF libraries themselves, found by fuzzing the HDF4 reader: the viewer,
// a batch run, kivo-dump and kivo-render refuse each of them and go on with the rest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/map_view/map_view.h"
#include "app/messages.h"
#include "app/open_panel/file_open_panel.h"
#include "product_model/file_probe.h"
#include "product_model/product_object.h"
#include "run_command.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using kivo::test::TempDir;
using kivo::test::writeBytes;

namespace kivo {
namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_app_hostile_files";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

const std::string kAmsr2 = std::string(KIVO_SAMPLE_DIR) + "/GW1AM2_201207031905_234A_L1SGBTBR_2220220.h5";
const std::string kAmsrE = std::string(KIVO_SAMPLE_DIR) + "/AMSR-E_L1B.00";

// The kept inputs that crash the HDF4 library or corrupt its memory (the fuzz target of the
// HDF4 reader found them; INDEX.txt beside them says what each does). Those that only leak
// are left out: opened here they would crash nothing.
std::vector<std::string> libraryCrashes() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(KIVO_LIBRARY_CRASHES "/hdf4", ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && e.path().extension() == ".00" && name.rfind("leak-", 0) != 0) {
      files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The segmentation fault kills the probe in every build; the double frees pass unnoticed in a
// build without sanitizers, where the library then fails to open the file, so the probe's
// reader refuses it and it is not opened in the program either.
TEST(HostileFiles, TheProbeNeverPassesThem) {
  const std::vector<std::string> crashes = libraryCrashes();
  ASSERT_GE(crashes.size(), 2u);
  for (const std::string& f : crashes) {
    model::forgetProbedFiles();
    const int probe = model::probeProductFile(std::string(KIVO_BIN_DIR) + "/kivo-probe", f);
    EXPECT_TRUE(probe == model::kProbeUnsafe || probe == model::kProbeRefused) << f << " " << probe;
    if (fs::path(f).filename().string().rfind("segv-", 0) == 0) {
      EXPECT_EQ(probe, model::kProbeUnsafe) << f;
    }
  }
}

void flushDeletes() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(HostileFiles, TheViewerRefusesThemAndKeepsItsViews) {
  if (!fs::exists(kAmsr2) || !fs::exists(kAmsrE)) GTEST_SKIP() << "no sample products";
  const std::vector<std::string> crashes = libraryCrashes();
  ASSERT_FALSE(crashes.empty());
  TempDir dir;
  app::RecordingMessagePresenter messages;
  app::ScopedMessagePresenter scoped{messages};
  app::MainFrameOptions options;
  options.programFolder = KIVO_BIN_DIR "/";
  options.settingsPath = dir.file("KIVOMeriview.ini");
  options.meshDelayMs = 0;
  auto frame = std::make_unique<app::CMainFrame>(options);
  frame->show();

  // A view of an AMSR2 orbit is open when the damaged files arrive.
  app::ComFlOpnView* first = frame->ComOpnFlPanel(app::kFamilyAmsr2, false);
  ASSERT_EQ(first->addFiles({QString::fromStdString(kAmsr2)}), 1);
  ASSERT_EQ(first->open(), 0);
  QPointer<app::ComPrdctMpDsp> view = first->lastMapView();
  ASSERT_TRUE(view);
  messages.clear();

  app::ComFlOpnView* panel = frame->ComOpnFlPanel(app::kFamilyAmsrE, false);
  QStringList paths;
  for (const std::string& f : crashes) paths << QString::fromStdString(f);
  paths << QString::fromStdString(kAmsrE);
  EXPECT_EQ(panel->addFiles(paths), 1);
  // One refusal for each damaged file: "metadata cannot be read" when it crashed the probe,
  // "not an HDF file" with its path when the probe's reader refused it.
  ASSERT_EQ(messages.entries().size(), crashes.size());
  for (std::size_t i = 0; i < crashes.size(); ++i) {
    const auto& e = messages.entries()[i];
    EXPECT_TRUE(e.code == 23 || (e.code == 2 && e.text.rfind(crashes[i] + "\n", 0) == 0)) << e.code << " " << e.text;
  }
  EXPECT_EQ(panel->fileList().count(), 1);
  EXPECT_EQ(panel->open(), 0);
  EXPECT_EQ(frame->mapViewCount(), 2);
  EXPECT_TRUE(view);
  flushDeletes();
  frame.reset();
}

TEST(HostileFiles, ABatchRunRefusesThemAndGoesOn) {
  if (!fs::exists(kAmsr2)) GTEST_SKIP() << "no sample product";
  const std::vector<std::string> crashes = libraryCrashes();
  ASSERT_FALSE(crashes.empty());
  TempDir dir;
  ::setenv("KIVO_SETTINGS", dir.file("KIVOMeriview.ini").c_str(), 1);
  std::string damaged;
  for (const std::string& f : crashes) damaged += f + "\r\n";
  writeBytes(dir.file("damaged.txt"), damaged);
  writeBytes(dir.file("good.txt"), kAmsr2 + "\r\n");
  writeBytes(dir.file("run.out"), "VIEWHDF /T AMSR-E /L L1B /S 89AH /I " + dir.file("damaged.txt") +
                                      " /V OFF\r\nVIEWHDF /T AMSR2 /L L1B /S 89AH /I " + dir.file("good.txt") +
                                      " /V OFF\r\nOUTIMG /F PNG /O " + dir.file("after.png") + "\r\n");
  const test::CommandResult run = test::runProgram("kivo-meriview", {"--batch", dir.file("run.out")});
  const std::vector<std::string> lines = run.lines();
  ASSERT_EQ(lines.size(), 3u) << run.output;
  EXPECT_EQ(lines[0].rfind("1/3 error ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("2/3 ok ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("3/3 ok ", 0), 0u) << lines[2];
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::readBytes(dir.file("after.png")).substr(1, 3), "PNG");
}

TEST(HostileFiles, TheCommandLineToolsRefuseThem) {
  const std::vector<std::string> crashes = libraryCrashes();
  ASSERT_FALSE(crashes.empty());
  TempDir dir;
  for (const std::string& f : crashes) {
    const test::CommandResult dump = test::runProgram("kivo-dump", {f});
    EXPECT_EQ(dump.status, 1) << f;
    EXPECT_TRUE(dump.output == "error=-5\n" || dump.output == "error=-1\n") << f << " " << dump.output;
    const test::CommandResult render =
        test::runProgram("kivo-render", {f, "--channel", "0", "-o", dir.file("r.png")});
    EXPECT_EQ(render.status, 1) << f;
    EXPECT_FALSE(fs::exists(dir.file("r.png"))) << f;
  }
}

}  // namespace
}  // namespace kivo
