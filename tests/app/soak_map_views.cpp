// A long day of use in a real window: 200 map views of full-size products opened through the
// file open panel and closed again, single channels and red/green/blue composites in every
// projection, magnified into grid mode, with zooms, pans and saves in between. Afterwards the
// program holds no more memory than after the first 20 views (within 10%), no worker thread
// is left running, and at exit (under LeakSanitizer) nothing has leaked.
//
// Run under a virtual X display by run_soak.sh. For profiling: KIVO_SOAK_VIEWS sets another
// number of views, KIVO_SOAK_KIND runs one kind of view alone (by its name below) and
// KIVO_SOAK_VERBOSE prints the time and memory of every view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <dirent.h>
#include <malloc.h>
#include <time.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/batch_history.h"
#include "app/batch/batch_records.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/map_view/map_view.h"
#include "app/messages.h"
#include "app/open_panel/file_open_panel.h"

namespace app = kivo::app;
namespace cmd = kivo::app::cmd;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// What is saved from a view before it closes.
enum class Save { kJpeg, kPng, kTiff, kBmp, kCsv, kCsvLatLon, kBinary, kKmz, kKml, kHdf };

// One kind of view: a product file, its family, the channel (or the red, green and blue
// channels; an empty name: the panel's first, second, third), the projection it is looked at
// in (0: the view's own), the saves it takes in turn, and how many views of every cycle it
// gets. Grid views are magnified into grid mode; they wait for the gap filling.
struct ViewKind {
  const char* name;
  const char* file;
  int family;
  std::vector<const char*> channels;  // one: single channel, three: composite
  int projection;
  std::vector<Save> saves;
  int weight;
  bool hdfOutput = false;
};

constexpr int kAmsr2 = app::kFamilyAmsr2;
constexpr int kAmsrE = app::kFamilyAmsrE;

// The cheaper products dominate; every cycle has every projection, single channels and a
// composite, both readers and an HDF5 cut. Values are saved only from products whose grids
// need no gap filling.
const std::vector<ViewKind> kKinds = {
    {"L3 sea ice PN", "GW1AM2_20120703_01D_PNMA_L3SGSICLA2220220.h5", kAmsr2, {""}, 0, {Save::kPng, Save::kCsv, Save::kJpeg}, 3},
    {"L3 sea ice PS", "GW1AM2_20120700_01M_PSMA_L3SGSICLA2220220.h5", kAmsr2, {""}, 0, {Save::kBmp, Save::kBinary, Save::kKmz}, 3},
    {"L3 TB 36 PN", "GW1AM2_20120703_01D_PNMA_L3SGT36LA2220220.h5", kAmsr2, {""}, 0, {Save::kTiff, Save::kPng}, 2},
    {"L3 TB 36 PS RGB", "GW1AM2_20120700_01M_PSMA_L3SGT36LA2220220.h5", kAmsr2, {"", "", ""}, 0, {Save::kJpeg}, 1},
    {"L3 SST EQR", "GW1AM2_20120703_01D_EQMA_L3SGSSTLA2220220.h5", kAmsr2, {""}, 0, {Save::kCsvLatLon, Save::kPng}, 1},
    {"AMSR L3 SST EQR", "AMSR_L3_SST_E0.00", kAmsrE, {""}, 0, {Save::kCsv, Save::kPng}, 1},
    {"AMSR-E L2 Map EQR", "AMSR-E_L2Map_SST_E0.00", kAmsrE, {""}, 0, {Save::kJpeg, Save::kKml}, 1},
    {"L2 SST ORTHO", "GW1AM2_201207031905_234A_L2SGSSTLA2220220.h5", kAmsr2, {""}, cmd::kProjOrtho, {Save::kPng}, 1},
    {"L2 SST MER", "GW1AM2_201207031905_234A_L2SGSSTLA2220220.h5", kAmsr2, {""}, cmd::kProjMercator, {Save::kJpeg}, 1},
    {"L2 SST HDF5 cut", "GW1AM2_201207031905_234A_L2SGSSTLA2220220.h5", kAmsr2, {""}, 0, {Save::kHdf}, 1, true},
    {"AMSR-E L2 PNS", "AMSR-E_L2_SST.00", kAmsrE, {""}, cmd::kProjBoth, {Save::kPng}, 1},
    {"AMSR-E L2 PS", "AMSR-E_L2_SST.00", kAmsrE, {""}, cmd::kProjSouth, {Save::kTiff}, 1},
    {"L1B 6.9 EQR", "GW1AM2_201207031905_234A_L1SGBTBR_2220220.h5", kAmsr2, {"6.9GHz-V"}, 0, {Save::kBmp}, 1},
    {"L1R PN", "GW1AM2_201207031905_234A_L1SGRTBR_2220220.h5", kAmsr2, {""}, cmd::kProjNorth, {Save::kPng}, 1},
    {"AMSR-E L1B RGB", "AMSR-E_L1B.00", kAmsrE, {"", "", ""}, cmd::kProjMercator, {Save::kJpeg}, 1},
};

// Views magnified into grid mode: a dense swath (its gaps are few and quickly filled), in three
// projections.
const std::vector<ViewKind> kGridKinds = {
    {"AMSR-E L1B PN grid", "AMSR-E_L1B.00", kAmsrE, {"89.0GHz-A-H"}, cmd::kProjNorth, {Save::kPng}, 1},
    {"AMSR-E L1B EQR grid", "AMSR-E_L1B.00", kAmsrE, {"89.0GHz-A-V"}, 0, {Save::kTiff}, 1},
    {"AMSR-E L1B MER grid", "AMSR-E_L1B.00", kAmsrE, {"89.0GHz-A-H"}, cmd::kProjMercator, {Save::kJpeg}, 1},
};
// Views 18, 85 and 152 of 200, so that every kind of view comes up among the first 20.
constexpr int kGridEvery = 67;
constexpr int kGridFirst = 17;
const int kMeshDelayMs = app::MainFrameOptions().meshDelayMs;  // the program's own

// Processor time of the whole process (every thread), user and system.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Main-thread processor time.
double threadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Hands the allocator's caches back to the system (the sanitizer's quarantine and free lists, or
// the C library's free pages), so that resident memory counts what the program holds.
extern "C" __attribute__((weak)) void __sanitizer_purge_allocator();
long heldKiB() {
  if (__sanitizer_purge_allocator != nullptr) {
    __sanitizer_purge_allocator();
  } else {
    ::malloc_trim(0);
  }
  return residentKiB();
}

// The process's threads by name (the workers of the program's own code carry the program's
// name; Qt names its threads).
std::map<std::string, int> threadsByName() {
  std::map<std::string, int> names;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  ::closedir(tasks);
  return names;
}

int threadCount(const std::map<std::string, int>& names) {
  int n = 0;
  for (const auto& [name, count] : names) n += count;
  return n;
}

std::string describe(const std::map<std::string, int>& names) {
  std::string text;
  for (const auto& [name, count] : names) text += name + " x" + std::to_string(count) + "; ";
  return text;
}

// Lets the window system and the program's notifications through: once, or for `ms`
// milliseconds without spinning.
void processEvents(int ms = 0) {
  QApplication::processEvents();
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

template <typename Condition>
bool waitFor(Condition condition, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition() && Clock::now() < until) processEvents(20);
  return condition();
}

void flushDeletes() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next save dialog with a file name typed into it.
class SaveDialogAnswer {
 public:
  explicit SaveDialogAnswer(const QString& name) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, name] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer_.stop();
      if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
      QMetaObject::invokeMethod(dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Counts the history records instead of keeping them, so that they do not count as memory the
// program holds.
class CountingBatchHistory final : public app::BatchHistory {
 public:
  void addOpen(const app::BtchOpnRec&) override { ++opens; }
  void addMapChange(const app::BtchMapRec&) override { ++mapChanges; }
  void addImage(const app::BtchImgRec&) override { ++outputs; }
  void addCsv(const app::BtchCsvRec&) override { ++outputs; }
  void addBinary(const app::BtchBinRec&) override { ++outputs; }
  void addHdf(const app::BtchHdfRec&) override { ++outputs; }
  void addMovie(const app::BtchMovRec&) override { ++outputs; }
  void addError(const std::string&) override { ++errors; }
  int opens = 0;
  int mapChanges = 0;
  int outputs = 0;
  int errors = 0;
};

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void drag(QWidget* w, QPoint from, QPoint to) {
  mouse(w, QEvent::MouseButtonPress, from);
  mouse(w, QEvent::MouseMove, (from + to) / 2);
  processEvents();
  mouse(w, QEvent::MouseMove, to);
  mouse(w, QEvent::MouseButtonRelease, to);
}

void wheel(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(w, &event);
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    samples_ = KIVO_SAMPLE_DIR;
    for (const ViewKind& k : kKinds) {
      if (!fs::exists(samples_ + "/" + k.file)) GTEST_SKIP() << "no generated sample products in " << samples_;
    }
    work_ = QDir::tempPath().toStdString() + "/kivo-soak-" + std::to_string(::getpid());
    outputs_ = work_ + "/out";
    fs::create_directories(outputs_);
    app::MainFrameOptions options;
    options.programFolder = std::string(KIVO_BIN_DIR) + "/";
    options.settingsPath = work_ + "/KIVOMeriview.ini";
    frame_ = std::make_unique<app::CMainFrame>(options);
    frame_->setBatchHistory(&history_);
    frame_->show();
    ASSERT_TRUE(waitFor([&] { return frame_->isVisible(); }, 5000));
    processEvents(200);
    messages_.clear();
  }
  void TearDown() override {
    frame_.reset();
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  std::string nextOutput(const char* extension) { return "soak_" + std::to_string(++outputCount_) + extension; }

  // Runs one save of the active view and removes what it wrote.
  void save(app::ComPrdctMpDsp* view, Save what, const ViewKind& kind) {
    const auto expectWritten = [&](const std::string& name, int result) {
      EXPECT_EQ(result, 0) << kind.name << ": " << name;
      const std::string path = outputs_ + "/" + name;
      EXPECT_TRUE(fs::is_regular_file(path) && fs::file_size(path) > 0) << kind.name << ": " << name;
      std::error_code ec;
      fs::remove(path, ec);
    };
    // A small area at the centre of the view: 4 degrees west of it, 2 degrees north and south.
    const auto& p = view->viewState().params();
    const int lon = p.cx > 180000000 ? p.cx - 360000000 : p.cx;
    const int lat = std::max(-80000000, std::min(80000000, p.cy));
    const app::BtchArea area{lon - 4000000, lat + 2000000, lon, lat - 2000000};
    switch (what) {
      case Save::kJpeg:
      case Save::kPng:
      case Save::kTiff:
      case Save::kBmp: {
        static const std::map<Save, std::pair<int, const char*>> formats = {
            {Save::kJpeg, {1, ".jpg"}}, {Save::kBmp, {2, ".bmp"}}, {Save::kTiff, {3, ".tif"}}, {Save::kPng, {4, ".png"}}};
        app::BtchImgRec request;
        request.format = formats.at(what).first;
        request.path = nextOutput(formats.at(what).second);
        expectWritten(request.path, view->ComBtchOutImg(request));
        break;
      }
      case Save::kCsv:
      case Save::kCsvLatLon: {
        app::BtchCsvRec request;
        request.withLatLon = what == Save::kCsvLatLon;
        request.area = area;
        request.areaGiven = true;
        request.path = nextOutput(".csv");
        expectWritten(request.path, view->ComBtchOutCsv(request));
        break;
      }
      case Save::kBinary: {
        app::BtchBinRec request;
        request.area = area;
        request.areaGiven = true;
        request.path = nextOutput(".bin");
        expectWritten(request.path, view->ComBtchOutBin(request));
        break;
      }
      case Save::kKmz:
      case Save::kKml: {
        const std::string name = nextOutput(what == Save::kKmz ? ".kmz" : ".kml");
        {
          SaveDialogAnswer answer(QString::fromStdString(name));
          frame_->runCommand(cmd::kSaveKml);
        }
        expectWritten(name, 0);
        if (what == Save::kKml) {
          // The overlay images beside the document.
          for (const auto& entry : fs::directory_iterator(outputs_)) fs::remove(entry.path());
        }
        break;
      }
      case Save::kHdf: {
        app::BtchHdfRec request;
        request.area = app::BtchArea{-180000000, 20000000, 180000000, -20000000};  // both equator crossings
        request.areaGiven = true;
        request.path = nextOutput(".h5");
        expectWritten(request.path, view->ComBtchOutHdf(request));
        break;
      }
    }
  }

  // Phase timings of the verbose output.
  void phase(const char* name) {
    if (!verbose_) return;
    const auto now = Clock::now();
    std::printf("    %-8s %6lld ms\n", name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - phaseStart_).count()));
    phaseStart_ = now;
  }

  // Opens a view of the kind through a file open panel, changes it once (or magnifies a grid
  // view into grid mode), saves from it once and closes it and the panel again.
  void oneView(const ViewKind& kind, int number, bool grid) {
    phaseStart_ = Clock::now();
    QPointer<app::ComFlOpnView> panel = frame_->ComOpnFlPanel(kind.family, kind.hdfOutput);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->addFiles({QString::fromStdString(samples_ + "/" + kind.file)}), 1) << kind.name;
    const bool composite = kind.channels.size() == 3;
    if (composite) panel->setComposite(true);
    const char* lists[3] = {"redList", "greenList", "blueList"};
    for (std::size_t c = 0; c < kind.channels.size(); ++c) {
      auto* list = panel->findChild<QComboBox*>(composite ? lists[c] : "channelList");
      ASSERT_NE(list, nullptr);
      if (list->count() == 0) continue;  // a product without a choice of channel
      const QString wanted = QString::fromLatin1(kind.channels[c]);
      const int index = wanted.isEmpty() ? static_cast<int>(c) % list->count() : list->findText(wanted);
      ASSERT_GE(index, 0) << kind.name << ": no channel " << kind.channels[c];
      list->setCurrentIndex(index);
    }
    // Gap filling starts at once for a view that shows the grid or saves its values, and after
    // the program's usual delay otherwise (these views close before it ends).
    const Save saved = kind.saves[static_cast<std::size_t>(number / 3) % kind.saves.size()];
    const bool needsGrid = grid || saved == Save::kCsv || saved == Save::kCsvLatLon || saved == Save::kBinary;
    for (auto* object : frame_->productObjects()) object->setMeshDelay(needsGrid ? 0 : kMeshDelayMs);
    ASSERT_EQ(panel->open(), 0) << kind.name;
    QPointer<app::ComPrdctMpDsp> view = panel->lastMapView();
    ASSERT_TRUE(view);
    auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    ASSERT_NE(sub, nullptr);
    view->settings().ComSetStr(app::kIdOutputDir, outputs_);
    processEvents();
    phase("shown");

    if (kind.projection != 0) {
      ASSERT_TRUE(view->commandEnabled(kind.projection)) << kind.name;
      frame_->runCommand(kind.projection);
    }
    if (grid) {
      // Magnified from 8 on, the view draws the gap-filled grid once it is there.
      frame_->runCommand(cmd::kZoomIn);
      frame_->runCommand(cmd::kZoomIn);
      frame_->runCommand(cmd::kZoomIn);
      EXPECT_EQ(view->viewState().magnification(), 8.0) << kind.name;
      const auto start = Clock::now();
      EXPECT_TRUE(waitFor([&] { return view && view->displayManager().gridCopied(); }, 300000)) << kind.name;
      gridWaitMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      processEvents();
      wheel(view, 120);  // to 16, drawn from the grid
      processEvents();
      EXPECT_TRUE(view->displayManager().lastGridMode()) << kind.name;
      phase("grid");
    } else if (kind.projection != 0) {
      processEvents();
      phase("changed");
    } else {
      // One change of the view, another one each time: buttons, the wheel, a pan drag, a zoom
      // band, a zoom undone.
      const QPoint centre(view->width() / 2, view->height() / 2);
      switch (number % 6) {
        case 0: frame_->runCommand(cmd::kZoomIn); break;
        case 1: wheel(view, 120); break;
        case 2:
          frame_->runCommand(cmd::kModePan);
          drag(view, centre, centre + QPoint(40, -25));
          frame_->runCommand(cmd::kModeZoom);
          break;
        case 3: frame_->runCommand(number % 4 == 3 ? cmd::kMoveRight : cmd::kMoveLeft); break;
        case 4: drag(view, centre - QPoint(90, 60), centre + QPoint(90, 60)); break;
        default:
          frame_->runCommand(cmd::kZoomIn);
          frame_->runCommand(cmd::kBack);
          break;
      }
      processEvents();
      phase("changed");
    }
    if (number % 10 == 7) frame_->runCommand(cmd::kCopyWindow);

    save(view, saved, kind);
    processEvents();
    phase("saved");
    EXPECT_TRUE(messages_.entries().empty()) << kind.name << ": message " << messages_.entries().front().code;
    messages_.clear();

    sub->close();
    flushDeletes();
    if (panel) panel->cancel();
    flushDeletes();
    EXPECT_EQ(frame_->mapViewCount(), 0);
    for (auto* object : frame_->productObjects()) EXPECT_EQ(object->ComGetSlotCount(), 0) << kind.name;
    phase("closed");
  }

  // Waits until the product objects' workers have ended (a release restarts them briefly).
  bool workersStopped() {
    return waitFor(
        [&] {
          for (auto* object : frame_->productObjects()) {
            if (object->ComMeshRunning()) return false;
          }
          return true;
        },
        10000);
  }

  std::string samples_;
  std::string work_;
  std::string outputs_;
  int outputCount_ = 0;
  long long gridWaitMs_ = 0;
  bool verbose_ = std::getenv("KIVO_SOAK_VERBOSE") != nullptr;
  Clock::time_point phaseStart_;
  app::RecordingMessagePresenter messages_;
  app::ScopedMessagePresenter scope_{messages_};
  CountingBatchHistory history_;
  std::unique_ptr<app::CMainFrame> frame_;
};

TEST_F(Soak, TwoHundredMapViews) {
  int views = 200;
  if (const char* n = std::getenv("KIVO_SOAK_VIEWS"); n != nullptr && std::atoi(n) > 0) views = std::atoi(n);
  constexpr int kFirst = 20;

  // One cycle: the kinds taken in turn, each as often as its weight says.
  std::vector<const ViewKind*> order;
  const char* only = std::getenv("KIVO_SOAK_KIND");  // one kind alone, for profiling
  for (int round = 0; round < 8; ++round) {
    for (const ViewKind& k : kKinds) {
      if ((only == nullptr || std::string(only) == k.name) && round < k.weight) order.push_back(&k);
    }
  }
  const ViewKind* gridOnly = nullptr;
  for (const ViewKind& k : kGridKinds) {
    if (only != nullptr && std::string(only) == k.name) gridOnly = &k;
  }
  ASSERT_TRUE(!order.empty() || gridOnly != nullptr);

  // Qt's pool threads end soon after their work, so that only threads that should not be
  // there are left at the end.
  QThreadPool::globalInstance()->setExpiryTimeout(100);
  processEvents(300);
  const std::map<std::string, int> threadsBefore = threadsByName();
  std::map<std::string, std::pair<int, long long>> perKind;  // views, milliseconds
  long rssFirst = -1, rawFirst = -1;
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  int grids = 0;
  for (int n = 0; n < views; ++n) {
    const bool grid = gridOnly != nullptr || (only == nullptr && n % kGridEvery == kGridFirst);
    const ViewKind& kind = gridOnly != nullptr ? *gridOnly
                           : grid ? kGridKinds[static_cast<std::size_t>(grids++) % kGridKinds.size()]
                                  : *order[static_cast<std::size_t>(n) % order.size()];
    const auto begin = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    oneView(kind, n, grid);
    if (HasFatalFailure()) return;
    auto& k = perKind[kind.name];
    ++k.first;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    k.second += ms;
    if (verbose_) {
      std::printf("view %3d %-20s %6lld ms, %5.0f ms processor time, %ld KiB resident\n", n + 1, kind.name, ms,
                  1000.0 * (threadCpuSeconds() - cpuBefore), residentKiB());
    }
    if (n + 1 == kFirst) {
      ASSERT_TRUE(workersStopped());
      rawFirst = residentKiB();
      rssFirst = heldKiB();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  ASSERT_TRUE(workersStopped()) << "a product object's gap-filling worker is still running";
  QThreadPool::globalInstance()->waitForDone();
  processEvents(500);
  const long rawLast = residentKiB();
  const long rssLast = heldKiB();
  const std::map<std::string, int> threadsAfter = threadsByName();

  std::printf("%d map views in %.1f s, %.1f s of processor time (%.1f s waiting for grids)\n", views, seconds,
              cpuSeconds() - cpuStart, gridWaitMs_ / 1000.0);
  for (const auto& [name, k] : perKind) {
    std::printf("  %-18s %3d views, %6.0f ms each\n", name.c_str(), k.first, static_cast<double>(k.second) / k.first);
  }
  std::printf("resident memory after %d views: %ld KiB, after %d: %ld KiB (%+.1f%%); before the allocator's caches "
              "were handed back: %ld and %ld KiB\n",
              kFirst, rssFirst, views, rssLast, rssFirst > 0 ? 100.0 * (rssLast - rssFirst) / rssFirst : 0.0, rawFirst,
              rawLast);
  std::printf("threads before the first view: %d (%s)\nthreads at the end: %d (%s)\n", threadCount(threadsBefore),
              describe(threadsBefore).c_str(), threadCount(threadsAfter), describe(threadsAfter).c_str());
  std::fflush(stdout);

  if (views > kFirst) {
    ASSERT_GT(rssFirst, 0);
    EXPECT_LE(rssLast, rssFirst + rssFirst / 10) << "resident memory grew by more than 10%";
  }
  EXPECT_LE(threadCount(threadsAfter), threadCount(threadsBefore)) << "threads were left running";
  // The workers of the program's own code are unnamed: they carry the program's name.
  std::string program;
  std::ifstream comm("/proc/self/comm");
  std::getline(comm, program);
  const auto own = [&](const std::map<std::string, int>& m) {
    const auto it = m.find(program);
    return it == m.end() ? 0 : it->second;
  };
  EXPECT_EQ(own(threadsAfter), own(threadsBefore)) << "a worker of the program was left running";
  EXPECT_EQ(frame_->mapViewCount(), 0);
  EXPECT_EQ(history_.opens, views);
  EXPECT_EQ(history_.errors, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Outputs and the program's temporary files go to a memory file system where there is one.
  if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
