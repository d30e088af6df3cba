// Faults during work, in the main window (offscreen): product files that vanish or are cut off
// between being listed and being loaded, an output folder that goes while an animation is
// made, a full disk under a KMZ, an HDF5 cut and the settings, and a settings file that is a
// folder. Each is refused with its message or code, leaves no damaged or temporary file under
// the names it used, and the next operation succeeds.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/batch_history.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/map_view/map_view.h"
#include "app/messages.h"
#include "app/open_panel/file_open_panel.h"
#include "app/settings/settings_store.h"
#include "export/temp_folder.h"
#include "hdf4_gen.h"
#include "product_gen.h"
#include "temp_dir.h"

namespace app = kivo::app;
namespace cmd = kivo::app::cmd;
namespace fs = std::filesystem;
namespace gen = kivo::gen;
using kivo::test::readBytes;
using kivo::test::TempDir;
using kivo::test::writeBytes;

namespace {

constexpr app::MsgCode kMsgMetadataFailed = 23;
constexpr app::MsgCode kMsgMovieFailed = 16;
constexpr app::MsgCode kMsgOutputFailed = 33;
constexpr app::MsgCode kMsgLoadFailed = 40;

// The names in a folder, sorted; empty for a missing folder.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> privateEntries() { return entries(kivo::out::privateTempFolder()); }

// Files of this process may not grow beyond `bytes` while the guard lives: writes past the limit
// fail with EFBIG (SIGXFSZ ignored), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = std::min(bytes, saved_.rlim_max);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t handler_;
  bool ok_ = false;
};

// Answers the save dialogs of one command: types `name` and accepts, and confirms replacing an
// existing file.
class SaveAnswer {
 public:
  explicit SaveAnswer(QString name) : name_(std::move(name)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == answered_) return;
      answered_ = modal;
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name_);
        // Accepted from the event loop: a question it asks comes back to this timer.
        QMetaObject::invokeMethod(dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
      }
    });
    timer_.start();
  }

 private:
  QString name_;
  QTimer timer_;
  QPointer<QWidget> answered_;
};

void flushDeletes() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Small generated products of the three kinds a load goes different ways for.
struct Samples {
  std::string swath;   // AMSR2 Level 1B
  std::string level3;  // AMSR2 Level 3 sea surface temperature
  std::string hdf4;    // AMSR-E Level 1B
};

// Made once, before the first test, in a folder of their own.
class SampleProducts : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
    gen::ProductOptions l1b;
    l1b.scans = 40;
    l1b.overlap = 2;
    made_.swath = folder_->file("GW1AM2_201207031905_234A_L1SGBTBR_2220220.h5");
    ASSERT_EQ(gen::writeProduct(made_.swath, l1b), gen::kGenOk);
    gen::ProductOptions l3;
    l3.level = gen::Level::L3;
    l3.gridKm = 25;
    made_.level3 = folder_->file("GW1AM2_20120703_01D_EQMA_L3SGSSTLA2220220.h5");
    ASSERT_EQ(gen::writeProduct(made_.level3, l3), gen::kGenOk);
    gen::Hdf4Options e;
    e.scans = 40;
    made_.hdf4 = folder_->file("AMSR-E_L1B.00");
    ASSERT_EQ(gen::writeHdf4Product(made_.hdf4, e), gen::kHdf4Ok);
  }
  void TearDown() override { folder_.reset(); }
  const Samples& samples() const { return made_; }

 private:
  std::unique_ptr<TempDir> folder_;
  Samples made_;
};
auto* const kSamples = static_cast<SampleProducts*>(::testing::AddGlobalTestEnvironment(new SampleProducts));
const Samples& samples() { return kSamples->samples(); }

class Faults : public ::testing::Test {
 protected:
  void makeFrame(const std::string& settingsPath) {
    app::MainFrameOptions options;
    options.programFolder = std::string(KIVO_BIN_DIR) + "/";
    options.settingsPath = settingsPath;
    options.meshDelayMs = 0;
    frame = std::make_unique<app::CMainFrame>(options);
    frame->setBatchHistory(&history);
    frame->show();
    messages.clear();  // what the start reported is not the faults'
  }
  void SetUp() override { fs::create_directories(out); }
  void TearDown() override {
    if (frame) frame->setBatchHistory(nullptr);
    frame.reset();
  }

  std::vector<app::MsgCode> codes() const {
    std::vector<app::MsgCode> out;
    for (const auto& e : messages.entries()) out.push_back(e.code);
    return out;
  }
  int slotsInUse() {
    int n = 0;
    for (auto* object : frame->productObjects()) n += object->ComGetSlotCount();
    return n;
  }
  // A panel of the file's family holding the file; nullptr when the file is refused.
  app::ComFlOpnView* panelWith(const std::string& path, int family, bool hdfOutput = false) {
    app::ComFlOpnView* panel = frame->ComOpnFlPanel(family, hdfOutput);
    if (panel == nullptr || panel->addFiles({QString::fromStdString(path)}) != 1) return nullptr;
    return panel;
  }
  // A view of the file's first channel, opened through a panel.
  app::ComPrdctMpDsp* viewOf(const std::string& path, int family, bool hdfOutput = false) {
    app::ComFlOpnView* panel = panelWith(path, family, hdfOutput);
    if (panel == nullptr) {
      ADD_FAILURE() << "refused " << path << ": " << ::testing::PrintToString(codes());
      return nullptr;
    }
    if (const int opened = panel->open(); opened != 0) {
      ADD_FAILURE() << "Open: " << opened << ", " << ::testing::PrintToString(codes());
      return nullptr;
    }
    app::ComPrdctMpDsp* view = panel->lastMapView();
    if (view != nullptr) {
      view->resize(720, 400);
      view->settings().ComSetStr(app::kIdOutputDir, out);
    }
    return view;
  }
  void closeAll() {
    frame->closeChildWindows();
    flushDeletes();
  }

  TempDir dir;
  const std::string out = dir.file("out");
  app::RecordingMessagePresenter messages;
  app::ScopedMessagePresenter scoped{messages};
  app::RecordingBatchHistory history;
  std::unique_ptr<app::CMainFrame> frame;
};

// A listed file that is deleted or cut off before Open loads its channel: Open refuses it with
// the load message of its kind and opens no view; without it the next Open shows the product.
TEST_F(Faults, ProductFileGoneOrCutBeforeItsChannelLoads) {
  makeFrame(dir.file("KIVOMeriview.ini"));
  enum class Damage { kDeleted, kHalf, kFirstKiB };
  struct Case {
    const char* name;
    const std::string& product;
    int family;
    Damage damage;
    app::MsgCode message;
  };
  const Samples& s = samples();
  const Case cases[] = {
      {"HDF5 swath deleted", s.swath, app::kFamilyAmsr2, Damage::kDeleted, kMsgLoadFailed},
      {"HDF5 swath cut to half", s.swath, app::kFamilyAmsr2, Damage::kHalf, kMsgLoadFailed},
      {"HDF5 swath cut after 1 KiB", s.swath, app::kFamilyAmsr2, Damage::kFirstKiB, kMsgLoadFailed},
      {"Level 3 deleted", s.level3, app::kFamilyAmsr2, Damage::kDeleted, kMsgMetadataFailed},
      {"Level 3 cut to half", s.level3, app::kFamilyAmsr2, Damage::kHalf, kMsgMetadataFailed},
      {"HDF4 swath deleted", s.hdf4, app::kFamilyAmsrE, Damage::kDeleted, kMsgLoadFailed},
      {"HDF4 swath cut to half", s.hdf4, app::kFamilyAmsrE, Damage::kHalf, kMsgLoadFailed},
      {"HDF4 swath cut after 1 KiB", s.hdf4, app::kFamilyAmsrE, Damage::kFirstKiB, kMsgLoadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = dir.file(std::string("damaged_") + fs::path(c.product).filename().string());
    fs::copy_file(c.product, copy, fs::copy_options::overwrite_existing);
    QPointer<app::ComFlOpnView> panel = panelWith(copy, c.family);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(messages.entries().empty());
    switch (c.damage) {
      case Damage::kDeleted: fs::remove(copy); break;
      case Damage::kHalf: fs::resize_file(copy, fs::file_size(copy) / 2); break;
      case Damage::kFirstKiB: fs::resize_file(copy, 1024); break;
    }
    EXPECT_EQ(panel->open(), static_cast<int>(c.message));
    EXPECT_EQ(codes(), std::vector<app::MsgCode>{c.message});
    EXPECT_EQ(frame->mapViewCount(), 0);
    EXPECT_EQ(panel->lastMapView(), nullptr);
    messages.clear();

    // The program goes on: the damaged file leaves the list, the intact one opens.
    panel->findChild<QListWidget*>(QStringLiteral("fileList"))->setCurrentRow(0);
    panel->removeSelected();
    EXPECT_EQ(slotsInUse(), 0);
    ASSERT_EQ(panel->addFiles({QString::fromStdString(c.product)}), 1);
    EXPECT_EQ(panel->open(), 0);
    EXPECT_EQ(frame->mapViewCount(), 1);
    EXPECT_TRUE(messages.entries().empty());
    closeAll();
    EXPECT_EQ(slotsInUse(), 0);
    messages.clear();
  }
}

// The output folder goes while an animation is being made (when its first frame is written):
// the movie fails with message 16, leaves no temporary file, and the next one is delivered.
TEST_F(Faults, OutputFolderRemovedDuringAnAnimation) {
  makeFrame(dir.file("KIVOMeriview.ini"));
  app::ComPrdctMpDsp* view = viewOf(samples().swath, app::kFamilyAmsr2);
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* name;
    std::string magic;
  };
  for (const Case& c : {Case{"movie.avi", "RIFF"}, Case{"series.kmz", "PK\x03\x04"}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file(std::string("animation_") + c.name);
    fs::create_directories(folder);
    int reports = 0;
    const QMetaObject::Connection removal =
        QObject::connect(frame->statusBar(), &QStatusBar::messageChanged, [&](const QString& text) {
          if (!text.startsWith(QLatin1String("Animation"))) return;
          if (reports++ == 0) fs::remove_all(folder);
        });
    view->ComSetAnimation(folder + "/" + c.name);
    EXPECT_EQ(view->runAnimation(), static_cast<int>(kMsgMovieFailed));
    QObject::disconnect(removal);
    EXPECT_GT(reports, 0) << "no frame was reported";
    EXPECT_EQ(codes(), std::vector<app::MsgCode>{kMsgMovieFailed});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(privateEntries(), std::vector<std::string>{});
    messages.clear();

    fs::create_directories(folder);
    view->ComSetAnimation(folder + "/" + c.name);
    EXPECT_EQ(view->runAnimation(), 0);
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(entries(folder), std::vector<std::string>{c.name});
    EXPECT_EQ(readBytes(folder + "/" + c.name).substr(0, c.magic.size()), c.magic);
    EXPECT_EQ(privateEntries(), std::vector<std::string>{});
  }
}

// A full disk part way through a KMZ and an HDF5 cut saved from a map view: message 33, the
// file already under the name stays as it was, no part or temporary file is left, and without
// the limit the same save succeeds.
TEST_F(Faults, FullDiskDuringAKmzAndAnHdf5Cut) {
  makeFrame(dir.file("KIVOMeriview.ini"));
  struct Case {
    const char* name;
    bool hdfOutput;
    int command;
    std::string magic;
  };
  const Case cases[] = {
      {"map.kmz", false, cmd::kSaveKml, "PK\x03\x04"},
      {"cut.h5", true, cmd::kSaveHdf, "\x89HDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::ComPrdctMpDsp* view = viewOf(samples().swath, app::kFamilyAmsr2, c.hdfOutput);
    ASSERT_NE(view, nullptr);
    if (c.hdfOutput) {
      view->setSelection(kivo::map::SelectedArea{{-180000000, 90000000}, {180000000, -90000000}, true});
    }
    ASSERT_TRUE(frame->activeMapView() == view);
    ASSERT_TRUE(view->commandEnabled(c.command));
    const std::string target = out + "/" + c.name;
    const auto save = [&] {
      SaveAnswer answer(QString::fromLatin1(c.name));
      frame->runCommand(c.command);
    };

    // The size of the complete file tells where the limits fall. The KML inside a KMZ names
    // its pictures by the time of the save, so the next KMZ may compress a few bytes shorter:
    // the last limit stays well inside the file rather than at its last byte.
    save();
    ASSERT_TRUE(messages.entries().empty());
    ASSERT_TRUE(fs::exists(target));
    const auto size = static_cast<rlim_t>(fs::file_size(target));
    writeBytes(target, "the previous file");
    for (rlim_t limit : {rlim_t{1024}, size / 2, size - size / 16}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      {
        FileSizeLimit full(limit);
        ASSERT_TRUE(full.ok());
        save();
      }
      EXPECT_EQ(codes(), std::vector<app::MsgCode>{kMsgOutputFailed});
      EXPECT_EQ(readBytes(target), "the previous file");
      EXPECT_EQ(entries(out), std::vector<std::string>{c.name});
      EXPECT_EQ(privateEntries(), std::vector<std::string>{});
      messages.clear();
    }
    save();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(readBytes(target).substr(0, c.magic.size()), c.magic);
    EXPECT_EQ(entries(out), std::vector<std::string>{c.name});
    closeAll();
    fs::remove(target);
  }
}

// A full disk while the settings are written: the write reports it and the file stays as it
// was; the program goes on, and once there is room the next write succeeds.
TEST_F(Faults, FullDiskWhileTheSettingsAreWritten) {
  const std::string path = dir.file("KIVOMeriview.ini");
  makeFrame(path);
  app::ComPrpCnfInfo& settings = frame->settings();
  ASSERT_EQ(settings.ComWriteCnf(), app::kCnfOk);
  const std::string before = readBytes(path);
  const auto size = static_cast<rlim_t>(before.size());
  // The same length as the default, so that the file does not shrink.
  ASSERT_EQ(settings.ComSetVal(app::kIdNumReadFiles, 25), app::kCnfOk);
  for (rlim_t limit : {rlim_t{0}, size / 2, size - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    int written = -1;
    {
      FileSizeLimit full(limit);
      ASSERT_TRUE(full.ok());
      written = settings.ComWriteCnf();
    }
    EXPECT_EQ(written, app::kCnfFileFailed);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"KIVOMeriview.ini", "out"}));
  }
  // The panel writes the settings as it works; under the limit it still opens its view.
  {
    FileSizeLimit full(0);
    ASSERT_TRUE(full.ok());
    EXPECT_NE(viewOf(samples().swath, app::kFamilyAmsr2), nullptr);
  }
  EXPECT_EQ(readBytes(path), before);
  EXPECT_TRUE(messages.entries().empty());
  closeAll();

  ASSERT_EQ(settings.ComSetVal(app::kIdNumReadFiles, 7), app::kCnfOk);
  EXPECT_EQ(settings.ComWriteCnf(), app::kCnfOk);
  app::ComPrpCnfInfo reread(std::string(KIVO_BIN_DIR) + "/", path);
  ASSERT_EQ(reread.ComReadCnf(), app::kCnfOk);
  int files = 0;
  reread.ComGetVal(app::kIdNumReadFiles, &files);
  EXPECT_EQ(files, 7);
}

// A folder where the settings file should be, from the start or put there while the program
// runs: reading and writing report it, the folder is left as it is, and the program works
// with its settings in memory; once the folder is gone the settings are written again.
TEST_F(Faults, SettingsFileReplacedByAFolder) {
  const std::string path = dir.file("KIVOMeriview.ini");
  const auto makeFolder = [&] {
    fs::remove_all(path);
    fs::create_directories(path);
    writeBytes(path + "/inside", "untouched");
  };
  for (bool fromTheStart : {true, false}) {
    SCOPED_TRACE(fromTheStart ? "from the start" : "while running");
    if (fromTheStart) makeFolder();
    else fs::remove_all(path);
    makeFrame(path);
    app::ComPrpCnfInfo& settings = frame->settings();
    if (!fromTheStart) {
      ASSERT_EQ(settings.ComWriteCnf(), app::kCnfOk);
      makeFolder();
    }
    EXPECT_EQ(settings.ComReadCnf(), app::kCnfFileFailed);
    EXPECT_EQ(settings.ComWriteCnf(), app::kCnfFileFailed);
    int files = 0;
    settings.ComGetVal(app::kIdNumReadFiles, &files);
    EXPECT_EQ(files, 10) << "the defaults";

    // Panels read and write the settings as they work: the view still opens.
    app::ComPrdctMpDsp* view = viewOf(samples().swath, app::kFamilyAmsr2);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->picture().isNull());
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(entries(path), std::vector<std::string>{"inside"});
    EXPECT_EQ(readBytes(path + "/inside"), "untouched");
    EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"KIVOMeriview.ini", "out"}));
    closeAll();

    fs::remove_all(path);
    ASSERT_EQ(settings.ComSetVal(app::kIdNumReadFiles, 12), app::kCnfOk);
    EXPECT_EQ(settings.ComWriteCnf(), app::kCnfOk);
    app::ComPrpCnfInfo reread(std::string(KIVO_BIN_DIR) + "/", path);
    ASSERT_EQ(reread.ComReadCnf(), app::kCnfOk);
    reread.ComGetVal(app::kIdNumReadFiles, &files);
    EXPECT_EQ(files, 12);
    frame->setBatchHistory(nullptr);
    frame.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
