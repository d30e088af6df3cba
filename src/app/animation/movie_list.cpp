/*
 * Keeps the ordered list of product files an animation is built from, opening each file in all
 * three product objects the frame holds and closing them again on removal, on emptying and on
 * destruction. Files arrive either interactively through add, which checks family, projection and
 * product name and sorts by observation time, or from a batch file list through ComBtchMake and
 * append. The first accepted file fixes the product name and projection that later files must
 * match, and emptied resets that state. make loads one channel of every file, opens a map view
 * that animates into the output path and records the run in the batch history. Reordering by hand
 * turns automatic sorting off until the list is emptied.
 */
#include "app/animation/movie_list.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/batch/batch_history.h"
#include "app/batch/batch_language.h"
#include "app/batch/file_list_file.h"
#include "app/main_frame.h"
#include "app/map_view/map_view.h"
#include "app/messages.h"
#include "app/open_panel/file_list.h"
#include "colour/table_chooser.h"
#include "export/movie_output.h"
#include "product_model/catalogue.h"

namespace kivo::app {
namespace {

// Longest path accepted: add stops, and ComBtchMake gives up with the metadata-failed message, on
// any longer path.
constexpr std::size_t kMaxPathBytes = 260;

// Level 3 names are matched exactly; for them make skips gap filling and the view keeps a fixed
// projection.
bool isLevel3Name(const std::string& name) {
  return name == "AMSR-E Level 3" || name == "AMSR2 Level 3" || name == "AMSR Level 3";
}

}  // namespace

// Month (tm_mon counts from 0, hence the +1), day, hour and minute as two digits each; for 3 March
// at 14:05 the name is KIVOMovFileList_03031405.txt. The % 100 keeps every field at two digits, so
// the text stays well inside the buffer.
std::string movieFileListName(const std::tm& t) {
  char text[48];
  std::snprintf(text, sizeof text, "KIVOMovFileList_%02d%02d%02d%02d.txt", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                t.tm_hour % 100, t.tm_min % 100);
  return text;
}

// Appends the extension of the chosen kind unless it already occurs anywhere in the name: "run"
// with kMovieKmz gives "run.kmz", while "run.avi" as an AVI stays as it is. Any kind other than
// KML or KMZ counts as AVI.
std::string movieOutputPath(const std::string& chosen, int kind) {
  const char* extension = kind == kMovieKml ? ".kml" : kind == kMovieKmz ? ".kmz" : ".avi";
  return chosen.find(extension) == std::string::npos ? chosen + extension : chosen;
}

MovieFileList::MovieFileList(CMainFrame& frame, int family) : frame_(frame), family_(family) {}

MovieFileList::~MovieFileList() { releaseAll(); }

// kMovieListPlaces is the value handed to the settings lookup; with capped set, a larger stored
// count is cut down to it.
int MovieFileList::readMaxFileCount(bool capped) const {
  int value = kMovieListPlaces;
  frame_.settings().ComGetVal(kIdNumReadFiles, &value);
  return capped ? std::min(value, kMovieListPlaces) : value;
}

std::vector<std::string> MovieFileList::paths() const {
  std::vector<std::string> list;
  for (const MovFileEntry& e : entries_) list.push_back(e.path);
  return list;
}

// Text before the first space of the product name, or the whole name when it has no space; for
// "AMSR2 Level 1B" this is "AMSR2".
std::string MovieFileList::productWord() const { return productName_.substr(0, productName_.find(' ')); }

// Text after the first space, so "AMSR2 Level 1B" gives "Level 1B"; a name without a space gives
// an empty word.
std::string MovieFileList::levelWord() const {
  const std::size_t space = productName_.find(' ');
  return space == std::string::npos ? std::string() : productName_.substr(space + 1);
}

// Opens the file in each of the three product objects and stores each slot in entry.slots[k]. Only
// object 0 fills name, projection and known for the caller, and only its result is returned: a
// failure there returns at once without opening the other two, while a failure in object 1 or 2
// only marks that slot -1. entry.slot ends up as object 0's slot, which the rest of the list uses
// for dates, granule IDs and loading.
int MovieFileList::registerFile(const std::string& path, MovFileEntry& entry, std::string& name, int& projection,
                                bool& known) {
  const auto objects = frame_.productObjects();
  int first = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    model::ComPrdctMngmnt& object = *objects[k];
    bool held = false;
    std::string heldPath;
    // Whether the object already holds this path in any slot, checked before the open so it
    // reflects earlier users only.
    for (int s = 0; s < model::kSlotCount && !held; ++s) held = object.ComGetFilePath(s, heldPath) == 0 && heldPath == path;
    std::string otherName;
    int otherProjection = -1;
    bool otherKnown = false;
    const int rc = k == 0 ? object.ComOpenPrdctFile(path, entry.slots[k], name, projection, known)
                          : object.ComOpenPrdctFile(path, entry.slots[k], otherName, otherProjection, otherKnown);
    // A file whose projection the object already knows is found again without a new user;
    // adding one keeps every release balanced, also when a view or panel holds the file.
    const bool knownNow = k == 0 ? known : otherKnown;
    if (rc == 0 && held && knownNow) object.ComAddRef(entry.slots[k]);
    // A failed slot is set to -1 so unregister leaves that object alone.
    if (rc != 0) entry.slots[k] = -1;
    if (k == 0) {
      first = rc;
      if (rc != 0) return rc;
    }
  }
  entry.slot = entry.slots[0];
  return first;
}

// Closes every slot that was opened, in whichever objects succeeded, then resets the entry so a
// second call closes nothing.
void MovieFileList::unregister(MovFileEntry& entry) {
  const auto objects = frame_.productObjects();
  for (std::size_t k = 0; k < 3; ++k) {
    if (entry.slots[k] >= 0) objects[k]->ComClosePrdct(entry.slots[k], false);
  }
  entry = MovFileEntry{};
}

void MovieFileList::releaseAll() {
  for (MovFileEntry& e : entries_) unregister(e);
  entries_.clear();
  emptied();
}

// Back to the state of a fresh list: the next file added fixes product name and projection again,
// and automatic sorting is on.
void MovieFileList::emptied() {
  productName_.clear();
  projection_ = -1;
  projectionKnown_ = false;
  channelSlot_ = -1;
  sorting_ = true;
}

// The first entry's file name, with "_etc" appended when the list holds more than one file; empty
// for an empty list.
std::string MovieFileList::animationTitle() const {
  if (entries_.empty()) return {};
  std::string title = fileNameOf(entries_.front().path);
  if (entries_.size() > 1) title += "_etc";
  return title;
}

void MovieFileList::updateTitle() { frame_.settings().ComSetStr(kIdAnmTitle, animationTitle()); }

// Uses object 0's granule ID of the first entry, again with "_etc" appended for a longer list.
std::string MovieFileList::proposedOutputName() const {
  if (entries_.empty()) return {};
  std::string granule;
  frame_.productObjects()[0]->ComGetGranuleID(entries_.front().slot, granule);
  if (entries_.size() > 1) granule += "_etc";
  return granule;
}

// KML output is offered only for Level 3 products in projection 0.
bool MovieFileList::offersKml() const {
  return productName_.find("Level 3") != std::string::npos && projection_ == 0;
}

// Returns how many paths were taken. Empty paths and files that fail to register are passed over,
// but a full list, an overlong path or a refused file ends the whole call, so later paths are not
// tried. The limit is the smaller of maximum and kMovieListPlaces.
int MovieFileList::add(const std::vector<std::string>& paths, int maximum, bool familyCheck) {
  const ComOutMsgBox box;
  const int limit = std::min(maximum, kMovieListPlaces);
  const auto objects = frame_.productObjects();
  int added = 0;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    if (count() >= limit) {
      box.ComDspMsg(kMsgListFull);
      break;
    }
    if (path.size() > kMaxPathBytes) {
      box.ComDspMsg(kMsgMetadataFailed);
      break;
    }
    MovFileEntry e;
    e.path = path;
    std::string name;
    int projection = -1;
    bool known = false;
    const int rc = registerFile(path, e, name, projection, known);
    if (rc != 0) {
      // Registration code -2 names the file as not HDF; every other failure shows the metadata
      // message.
      if (rc == -2) box.ComDspFileMsg(kMsgNotHdf, path);
      else box.ComDspMsg(kMsgMetadataFailed);
      unregister(e);
      continue;
    }
    // The first five characters decide the family: for family_ 0 a name starting "AMSR-" or "AMSR
    // " is refused, for any other family one starting "AMSR2" is. The checks run in the order
    // family, empty name, projection, product name, and only the first that applies is reported.
    const std::string prefix = name.substr(0, 5);
    MsgCode refusal = 0;
    bool withPath = true;
    if (familyCheck && (family_ == 0 ? (prefix == "AMSR-" || prefix == "AMSR ") : prefix == "AMSR2")) {
      refusal = kMsgOtherFamily;
    } else if (name.empty()) {
      refusal = kMsgNotHdf;
    } else if (!entries_.empty() && projection != projection_) {
      refusal = kMsgOtherProjection;
      withPath = false;
    } else if (!entries_.empty() && name != productName_) {
      refusal = kMsgOtherLevel;
    }
    if (refusal != 0) {
      if (withPath) box.ComDspFileMsg(refusal, path);
      else box.ComDspMsg(refusal);
      unregister(e);
      break;
    }
    // The first file accepted sets the values every later file is checked against.
    if (entries_.empty()) {
      productName_ = name;
      projection_ = projection;
      projectionKnown_ = known;
    }
    std::string date, time;
    objects[0]->ComGetObsDateTime(e.slot, date, time);
    e.sortLabel = date + " " + time;
    // The latest file's slot is the one whose channel mask channelItems lists.
    channelSlot_ = e.slot;
    entries_.push_back(e);
    if (sorting_) {
      // By observation start, comparing UTF-16 code units; equal labels keep their order.
      std::stable_sort(entries_.begin(), entries_.end(), [](const MovFileEntry& a, const MovFileEntry& b) {
        return QString::fromStdString(a.sortLabel).compare(QString::fromStdString(b.sortLabel)) < 0;
      });
    }
    ++added;
    updateTitle();
  }
  return added;
}

// Returns 1 for an index outside the list and 0 after removing; the file's registrations are
// closed before its entry goes, and removing the last file resets the list state.
int MovieFileList::remove(int index) {
  if (index < 0 || index >= count()) return 1;
  unregister(entries_[static_cast<std::size_t>(index)]);
  entries_.erase(entries_.begin() + index);
  if (entries_.empty()) emptied();
  updateTitle();
  return 0;
}

// Any call turns automatic sorting off, even one that moves nothing. Returns the entry's new
// index, or the given index unchanged when it is first, out of range, or the list has fewer than
// two files.
int MovieFileList::moveUp(int index) {
  sorting_ = false;
  if (count() < 2 || index <= 0 || index >= count()) return index;
  std::swap(entries_[static_cast<std::size_t>(index)], entries_[static_cast<std::size_t>(index - 1)]);
  updateTitle();
  return index - 1;
}

// As moveUp in the other direction; the last entry cannot move down.
int MovieFileList::moveDown(int index) {
  sorting_ = false;
  if (count() < 2 || index < 0 || index >= count() - 1) return index;
  std::swap(entries_[static_cast<std::size_t>(index)], entries_[static_cast<std::size_t>(index + 1)]);
  updateTitle();
  return index + 1;
}

// Adds one file from a batch list without showing messages. Returns -1 when the file does not
// register (its slots are released), kMovOtherProduct when its product name is not expectedName or
// its projection differs from the list's, and 0 when it is taken.
int MovieFileList::append(const std::string& path, const std::string& expectedName) {
  const auto objects = frame_.productObjects();
  MovFileEntry e;
  e.path = path;
  std::string name;
  int projection = -1;
  bool known = false;
  if (registerFile(path, e, name, projection, known) != 0) {
    unregister(e);
    return -1;
  }
  // expectedName is compared in full, for example "AMSR2 Level 1B" built from the batch product
  // and level words.
  const bool otherProduct = name != expectedName || (!entries_.empty() && projection != projection_);
  std::string date, time;
  objects[0]->ComGetObsDateTime(e.slot, date, time);
  e.sortLabel = date + " " + time;
  entries_.push_back(e);  // released with the list, also when refused
  // A refused file stays in the list but does not become the channel slot or fix the product
  // values.
  if (otherProduct) return kMovOtherProduct;
  channelSlot_ = e.slot;
  if (entries_.size() == 1) {
    productName_ = name;
    projection_ = projection;
    projectionKnown_ = known;
  }
  return 0;
}

// Names of the channels whose mask entry is non-zero for the channel slot, in catalogue order;
// empty for an empty list or when no slot was set.
std::vector<std::string> MovieFileList::channelItems() const {
  std::vector<std::string> items;
  if (entries_.empty() || channelSlot_ < 0) return items;
  catalogue::ChannelMask mask{};
  frame_.productObjects()[0]->ComGetChnlMask(channelSlot_, mask);
  for (int c = 0; c < catalogue::kChnlCount; ++c) {
    if (mask[static_cast<std::size_t>(c)] != 0) items.emplace_back(catalogue::channelName(c));
  }
  return items;
}

// Rebuilds the list from a batch movie record and makes the movie. The list is emptied first and
// sorting turned off, so files keep the order of the list file. Returns 0 with *view set to the
// new map view, otherwise one of the kMov codes or the load-failed message code; *view stays null
// on any failure.
int MovieFileList::ComBtchMake(const BtchMovRec& request, ComPrdctMpDsp** view) {
  if (view != nullptr) *view = nullptr;
  releaseAll();
  sorting_ = false;
  std::string listPath = request.fileListName;
  // Only a path starting with '/' is taken as it is; "list.txt" becomes the program folder plus
  // "Batch/list.txt".
  if (listPath.empty() || listPath.front() != '/') listPath = frame_.programFolder() + "Batch/" + listPath;
  std::vector<FileListLine> lines;
  if (!readFileList(listPath, 4 * kMovieListPlaces, lines)) return kMovNoList;

  // For a single channel the batch code is turned into a catalogue name, which each file must
  // offer; composites check no channel.
  const std::string channel = request.composite == 0 ? channelNameOfCode(request.channels[0]) : std::string();
  const std::string expected = request.productWord + " " + request.levelWord;
  // The writer draws at most 10 files; a longer list is refused rather than cut short.
  for (const FileListLine& listed : lines) {
    const std::string& line = listed.path;
    if (line.empty()) continue;
    // A line kept only in part is longer than any path (unless a CR cut it short).
    if (line.size() > kMaxPathBytes) {
      ComOutMsgBox().ComDspMsg(kMsgMetadataFailed);
      return kMovNoList;
    }
    if (static_cast<int>(entries_.size()) >= out::kMovieMaxFiles) return kMovOtherProduct;
    const int rc = append(line, expected);
    // Files that do not register are skipped; a file of another product ends the build with that
    // code.
    if (rc < 0) continue;
    if (rc != 0) return rc;
    if (request.composite == 0) {
      const std::vector<std::string> items = channelItems();
      // channelItems reads the file just appended, so every file in turn must offer the requested
      // channel.
      if (std::find(items.begin(), items.end(), channel) == items.end()) return kMovNoChannel;
      channel_ = channel;
    }
  }
  if (entries_.empty()) return kMovNoList;
  frame_.settings().ComSetStr(kIdAnmTitle, fileNameOf(entries_.front().path));

  tablePosition_ = 0;
  tableName_.clear();
  if (request.tableGiven) {
    std::string base;
    frame_.settings().ComGetStr(kIdDefFile, &base);
    colour::ComClrCmbBar tables;
    tables.ComSetCnfInfo(base, familyOfProductWord(request.productWord));
    tables.ComFillTblList(colour::kKindColourTable);
    const std::vector<std::string>& list = tables.entries();
    // Matching starts at position 1, so position 0 is never chosen as a table; a list with no
    // entry past it fails, while a name that is not found leaves position 0 and no table name.
    if (list.size() <= 1) return kMovNoTable;
    const auto found = std::find(list.begin() + 1, list.end(), request.tableName);
    if (found != list.end()) {
      tablePosition_ = static_cast<int>(found - list.begin());
      tableName_ = request.tableName;
    }
  }

  std::string folder;
  frame_.settings().ComGetStr(kIdOutputDirMovie, &folder);
  // The movie folder setting and the output path are each taken as relative unless they start with
  // '/'; folder "movies" and path "a.avi" give the program folder plus "movies/a.avi". Missing
  // parent folders are created, and a failure to create them is not reported here.
  if (folder.empty() || folder.front() != '/') folder = frame_.programFolder() + folder;
  std::string output = request.path;
  if (output.empty() || output.front() != '/') output = folder + "/" + request.path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
  const int made = make(output);
  if (made != 0) return made;
  if (view != nullptr) *view = lastView_;
  return 0;
}

// Loads the chosen channel for every file in object 0, starts gap filling for non-Level-3
// products, opens a map view that animates into outputPath and records the run in the batch
// history. Returns 0, kMovNoList when the view limit is reached or the list is empty, or
// kMsgLoadFailed.
int MovieFileList::make(const std::string& outputPath) {
  lastView_ = nullptr;
  if (frame_.mapViewCount() >= kMaxMapViews || entries_.empty()) return kMovNoList;
  model::ComPrdctMngmnt& object = *frame_.productObjects()[0];
  // Channel index whose catalogue name equals channel_, or 0 when channel_ is empty or names no
  // catalogue channel.
  const int chnl = [this] {
    for (int c = 0; c < catalogue::kChnlCount; ++c) {
      if (!channel_.empty() && channel_ == catalogue::channelName(c)) return c;
    }
    return 0;
  }();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (object.ComLoadChnl(entries_[i].slot, chnl) != 0) {
      ComOutMsgBox().ComDspMsg(kMsgLoadFailed);
      // Resets the grids of the failed file and every file before it, newest first: a failure at i
      // = 2 resets 2, 1 and 0.
      for (std::size_t j = i + 1; j-- > 0;) object.ComResetGrid(entries_[j].slot, chnl);
      return static_cast<int>(kMsgLoadFailed);
    }
  }
  if (!isLevel3Name(productName_)) object.ComStartMesh();

  std::string title;
  frame_.settings().ComGetStr(kIdAnmTitle, &title);
  ComPrdctMpDsp* view = frame_.openMapView(QString::fromStdString(title), true);
  if (view == nullptr) return static_cast<int>(kMsgLoadFailed);
  ComPrdctMpDsp::ViewProduct product;
  for (const MovFileEntry& e : entries_) product.slots[0].push_back(e.slot);
  product.channels[0] = chnl;
  // An unknown projection (-1) is shown in map mode 0.
  product.mapMode = projection_ >= 0 ? projection_ : 0;
  product.fixedProjection = isLevel3Name(productName_);
  product.tableChoice = tablePosition_;
  if (view->ComSetViewPrdct(product) != 0) return static_cast<int>(kMsgLoadFailed);
  view->ComSetAnimation(outputPath);
  lastView_ = view;

  BtchMovRec record;
  const std::size_t space = productName_.find(' ');
  record.productWord = productName_.substr(0, space);
  record.levelWord = space == std::string::npos ? std::string() : productName_.substr(space + 1);
  const std::string ext = std::filesystem::path(outputPath).extension().string();
  // Format codes as parseOutMov reads them: ".kml" gives 1, ".kmz" 2, anything else 0 (AVI); the
  // extension test is case-sensitive.
  record.format = ext == ".kml" ? 1 : ext == ".kmz" ? 2 : 0;
  record.channels[0] = channel_;
  record.tableGiven = tablePosition_ != 0;
  record.tableName = record.tableGiven ? tableName_ : std::string();
  // The list file name comes from the local time of the run; the list text holds one path per
  // line, each ended by CR LF.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  record.fileListName = movieFileListName(local);
  for (const MovFileEntry& e : entries_) record.fileListText += e.path + "\r\n";
  // Only the file name of the output goes into the record.
  record.path = fileNameOf(outputPath);
  frame_.batchHistory().addMovie(record);
  return 0;
}

}  // namespace kivo::app
