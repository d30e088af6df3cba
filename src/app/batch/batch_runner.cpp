/*
 * Runs a batch command file one line at a time against the main frame. ComRunBtch reads lines
 * through CommandFile, keeps the prompt showing progress, waits on the frame's batch event before
 * each line and dispatches the line through runLine. runLine picks a handler by keyword. View
 * lines go through viewHdf, which opens a product with the frame's open panel and remembers the
 * map view it yields. Output and map-change lines act on that remembered view, so they need an
 * earlier view line to have succeeded in the same run. productShown_, mapView_ and viewMode_ are
 * reset at the start of each run and shared by all three methods.
 */
#include "app/batch/batch_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "app/batch/batch_language.h"
#include "app/batch/command_file.h"
#include "app/main_frame.h"
#include "app/map_view/map_view.h"
#include "app/open_panel/file_open_panel.h"

namespace kivo::app {

// Returns at once when the event can be taken. Otherwise a local event loop polls the event every
// millisecond until it is taken or waitLimit_ has passed on the elapsed clock. On a timeout it
// returns without the event and the next line runs anyway.
void ComBatchRunner::waitForEvent() {
  BtchEvt& event = frame_.batchEvent();
  if (event.tryWait()) return;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // The clock starts after the first failed try, so the limit is measured from that try.
    if (event.tryWait() || clock.elapsed() >= waitLimit_.count()) loop.quit();
  });
  poll.start();
  // Excluding user input lets timers and repaints run while clicks and keys wait until the line is
  // done.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Returns kRunUnreadable when the file cannot be opened, kRunLineFailed when any line fails, and
// kRunAllDone otherwise; a failing line does not stop the run.
int ComBatchRunner::ComRunBtch(const std::string& path, const Reporter& report) {
  CommandFile file;
  // An unreadable file returns before any state is reset or the prompt is touched.
  if (!file.open(path)) return kRunUnreadable;
  const long total = file.total();

  // Resets the state so a product or view from an earlier run is never used by this one.
  productShown_ = false;
  mapView_ = nullptr;
  viewMode_ = 1;
  int outcome = kRunAllDone;
  std::string line;
  bool tooLong = false;
  QElapsedTimer shown;
  // Lines are numbered from 1, and a too-long line is counted, waited for and reported like any
  // other.
  for (long number = 1; file.next(line, tooLong); ++number) {
    // The status bar follows at a pace the eye can read.
    if (!shown.isValid() || shown.elapsed() >= 100 || number == total) {
      // For example, at 10 ms a line the prompt changes about every tenth line, and always on the
      // last line.
      shown.start();
      frame_.setPromptText(QCoreApplication::translate("kivo::app::ComBatchRunner", "Batch processing: line %1 of %2")
                               .arg(number)
                               .arg(total));
    }
    // Every line, the first included, first takes the batch event or waits up to the limit.
    waitForEvent();
    // A line marked too long fails as a syntax error without its cut text being parsed.
    const int result = tooLong ? kBtchSyntax : runLine(line);
    if (result != kBtchDone) {
      // Signalling after a failure lets the next line's wait take the event at once instead of
      // running to the limit.
      frame_.batchEvent().signal();
      frame_.batchHistory().addError(line);
      // Once set, the failed outcome is never cleared by later successful lines.
      outcome = kRunLineFailed;
    }
    // The reporter is optional and gets each line's number, the total, the text and the result
    // code.
    if (report) report({number, total, line, result});
    // Pending repaints go through, then the processor is yielded once.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::yieldCurrentThread();
  }
  // Mode 2 comes from a view line asking for no view, so the windows it opened are closed when the
  // run ends.
  if (viewMode_ == 2) frame_.closeChildWindows();
  frame_.setPromptText(QString());
  return outcome;
}

// Parses the arguments, closes the open child windows and asks the frame for the panel of the
// product word's family. On success it records the loaded view for later lines; on failure
// productShown_ and mapView_ keep their earlier values.
int ComBatchRunner::viewHdf(const std::string& arguments, bool hdfOutput) {
  BtchOpnRec request;
  if (parseViewHdf(arguments, request) != kBtchDone) return kBtchSyntax;
  frame_.closeChildWindows();
  // Mode 1 leaves windows open after the run; mode 2 makes ComRunBtch close them.
  viewMode_ = request.view ? 1 : 2;
  ComFlOpnView* panel = frame_.ComOpnFlPanel(familyOfProductWord(request.productWord), hdfOutput);
  if (panel == nullptr) return kBtchNoProduct;
  ComPrdctMpDsp* view = nullptr;
  const int result = panel->ComBtchLoad(request, &view);
  if (result == kBtchDone) {
    productShown_ = true;
    mapView_ = view;
  }
  return result;
}

// Returns a kBtch result code; any keyword with no case here is a syntax error.
int ComBatchRunner::runLine(const std::string& line) {
  const BtchSplit split = splitCommandLine(line);
  const int kind = kindOfKeyword(split.keyword);
  switch (kind) {
    case kBtchViewHdf:
      return viewHdf(split.arguments, false);
    case kBtchOutHdf: {
      // HDF mode is on only around the open and is turned off whether the open succeeded or not.
      frame_.setBatchHdfMode(true);
      const int opened = viewHdf(split.arguments, true);
      frame_.setBatchHdfMode(false);
      if (opened != kBtchDone) return opened;
      BtchHdfRec request;
      // The same arguments are parsed again for the output fields after the product is open.
      if (parseOutHdf(split.arguments, request) != kBtchDone) return kBtchSyntax;
      if (mapView_ == nullptr) return kBtchNoView;
      return mapView_->ComBtchOutHdf(request);
    }
    case kBtchOutImg:
    case kBtchOutCsv:
    case kBtchOutBin:
    case kBtchChangeMap: {
      // These commands need a product shown by an earlier view or movie line of this run.
      if (!productShown_) return kBtchNoProduct;
      BtchRequest request;
      // These kinds parse the whole line, not just the split arguments, then pass on only their
      // part of the request.
      if (parseCommandLine(line, request) != kBtchDone) return kBtchSyntax;
      if (mapView_ == nullptr) return kBtchNoView;
      if (kind == kBtchOutImg) return mapView_->ComBtchOutImg(request.image);
      if (kind == kBtchOutCsv) return mapView_->ComBtchOutCsv(request.csv);
      if (kind == kBtchOutBin) return mapView_->ComBtchOutBin(request.binary);
      return mapView_->ComBtchChangeMap(request.map);
    }
    case kBtchOutMov: {
      BtchMovRec request;
      if (parseOutMov(split.arguments, request) != kBtchDone) return kBtchSyntax;
      // Child windows close before the movie is made; on success the product counts as shown, but
      // mapView_ is left as it was.
      frame_.closeChildWindows();
      const int result = frame_.ComBtchMakeMovie(request);
      if (result == kBtchDone) productShown_ = true;
      // The frame is repainted whatever the movie's result.
      frame_.update();
      return result;
    }
    default:
      return kBtchSyntax;
  }
}

}  // namespace kivo::app
