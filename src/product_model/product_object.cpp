/*
 * Opening a path reuses the slot that already holds it, or takes the lowest empty slot. A file of
 * known format is first checked by the probe child, then gets a reader whose root attributes are
 * copied into the slot's head record along with the type, name and projection derived from them.
 * Each slot holds a chain of GridRecords linked by next, one per channel, reached through first
 * and record. users counts opens and ComAddRef calls, and locks keep a record from being reset.
 * Changes to records run under WorkerPause.
 */
#include "product_model/product_object.h"

#include <algorithm>

#include "product_io/readers/reader_factory.h"
#include "product_model/file_probe.h"
#include "product_model/product_object_internal.h"

// The slot registry: registering and releasing files, their root attributes, and what the
// catalogue says of a slot.

namespace kivo::model {
namespace {

// readAttributes cuts any longer value to exactly this many characters.
constexpr std::size_t kMaxAttributeValue = 59999;  // a value longer than this is cut

}  // namespace

ComPrdctMngmnt::ComPrdctMngmnt(ProductObjectSettings settings) : settings_(std::move(settings)) {}

// The worker is stopped before any slot is freed.
ComPrdctMngmnt::~ComPrdctMngmnt() {
  stopWorker();
  for (int s = 0; s < kSlotCount; ++s) freeSlot(s);
}

// Head record of the slot; nullptr for an index outside the slots or an empty slot.
ComPrdctMngmnt::GridRecord* ComPrdctMngmnt::first(int slot) const {
  return validSlot(slot) ? slots_[static_cast<std::size_t>(slot)].get() : nullptr;
}

// Linear walk of the slot's chain; the first record with this channel wins, nullptr when none
// matches.
ComPrdctMngmnt::GridRecord* ComPrdctMngmnt::record(int slot, int chnl) const {
  for (GridRecord* r = first(slot); r != nullptr; r = r->next.get()) {
    if (r->channel == chnl) return r;
  }
  return nullptr;
}

// Does nothing for an invalid or empty slot, so slotCount_ drops only when a slot really held
// records, and a second call changes nothing.
void ComPrdctMngmnt::freeSlot(int slot) {
  if (!validSlot(slot) || !slots_[static_cast<std::size_t>(slot)]) return;
  slots_[static_cast<std::size_t>(slot)].reset();  // the records let go of their grids
  --slotCount_;
}

// Swapping with empty vectors gives their memory back, which clear would not; cells keeps its
// capacity. After this the record matches only channel -1 in record().
void ComPrdctMngmnt::resetRecord(GridRecord& r) {
  LargeVector<ObsPoint>().swap(r.points);
  r.releaseGrid();
  r.cells.clear();
  LargeVector<std::uint32_t>().swap(r.pointCells);
  r.pointCount = 0;
  r.readCount = 0;
  r.loaded = false;
  r.channel = -1;
  r.label = 0;
}

// A failed name or value read still pushes an attribute with an empty string, so attribute indices
// stay aligned with the file; obsDateTime reads by fixed index. The reader is closed again, and
// the record changes only when everything has been read. Returns -2 without a reader or when open
// fails.
int ComPrdctMngmnt::readAttributes(GridRecord& r) {
  if (!r.reader || r.reader->open() != 0) return -2;
  const int count = r.reader->attributeCount();
  catalogue::RootAttributes attributes;
  catalogue::ProductIdentifier id;
  for (int i = 0; i < count; ++i) {
    catalogue::RootAttribute a;
    int size = 0;
    if (r.reader->attributeName(i, a.name, size) != 0) a.name.clear();
    if (r.reader->attributeByIndex(i, a.value) < 0) a.value.clear();
    if (a.value.size() > kMaxAttributeValue) a.value.resize(kMaxAttributeValue);
    id.apply(i, a.name, a.value);
    attributes.push_back(std::move(a));
  }
  r.reader->close();
  r.attributes = std::move(attributes);
  r.type = id.type();
  r.displayName = id.displayName();
  r.projection = id.projection();
  r.projectionKnown = id.projectionKnown();
  return 0;
}

// Returns 0, -1 for an empty path, -4 when every slot is taken, -5 for a file the probe found
// unsafe, -3 when no reader could be made, and -2 for a refused file, an unknown format or
// unreadable attributes; slot is -1 on every failure.
int ComPrdctMngmnt::ComOpenPrdctFile(const std::string& path, int& slot, std::string& displayName, int& projection,
                                     bool& projectionKnown) {
  slot = -1;
  if (path.empty()) return -1;
  GridRecord* reuse = nullptr;
  for (int s = 0; s < kSlotCount && reuse == nullptr; ++s) {
    GridRecord* r = first(s);
    if (r != nullptr && r->path == path) {
      reuse = r;
      slot = s;
    }
  }
  // A path already open with a known projection is answered from the record, and users is left as
  // it is.
  if (reuse != nullptr && reuse->projectionKnown) {
    displayName = reuse->displayName;
    projection = reuse->projection;
    projectionKnown = true;
    return 0;
  }
  bool fresh = false;
  if (reuse == nullptr) {
    for (int s = 0; s < kSlotCount; ++s) {
      if (!slots_[static_cast<std::size_t>(s)]) {
        slot = s;
        break;
      }
    }
    if (slot < 0) return -4;
    auto r = std::make_unique<GridRecord>();
    r->slot = slot;
    r->path = path;
    reuse = r.get();
    slots_[static_cast<std::size_t>(slot)] = std::move(r);
    ++slotCount_;
    fresh = true;
  }
  GridRecord& r = *reuse;
  if (!r.reader) {
    r.format = static_cast<io::FileFormat>(catalogue::ComGetFileFormat(path));
    // Without a known format or a probe program, the result is kProbeUnavailable and the file is
    // opened here unchecked.
    const int probe = r.format != catalogue::kFormatNone && !settings_.probeProgram.empty()
                          ? probeProductFile(settings_.probeProgram, path)
                          : kProbeUnavailable;
    if (probe == kProbeUnsafe || probe == kProbeRefused) {
      if (fresh) freeSlot(slot);
      slot = -1;
      // A file the probe's reader refused gets the result reading it here would give.
      return probe == kProbeUnsafe ? -5 : -2;
    }
    // The reader is made before the format test, so kFormatNone still ends in -2 rather than -3.
    r.reader = io::makeReader(r.format, path);
    if (r.format == catalogue::kFormatNone) {
      if (fresh) freeSlot(slot);
      slot = -1;
      return -2;
    }
    if (!r.reader) {
      if (fresh) freeSlot(slot);
      slot = -1;
      return -3;
    }
  }
  io::AMSR_data::setDataDirectory(settings_.dataDirectory);
  // Only a slot made by this call is freed on failure; a reused slot keeps its records.
  if (readAttributes(r) != 0) {
    if (fresh) freeSlot(slot);
    slot = -1;
    return -2;
  }
  // users grows only once the attributes have been read.
  ++r.users;
  displayName = r.displayName;
  projection = r.projection;
  projectionKnown = r.projectionKnown;
  return 0;
}

// Returns 1 for an empty slot. With users at 2, a close leaves 1, keeps the slot and resets its
// unlocked records; the next close reaches 0 and frees the slot with every record. force frees it
// whatever users and locks say.
int ComPrdctMngmnt::ComClosePrdct(int slot, bool force) {
  GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  WorkerPause pause(*this);
  if (f->users > 0) --f->users;
  if (f->users == 0 || force) {
    freeSlot(slot);
    return 0;
  }
  for (GridRecord* r = f; r != nullptr; r = r->next.get()) {
    if (r->locks == 0) resetRecord(*r);
  }
  return 0;
}

int ComPrdctMngmnt::ComGetFilePath(int slot, std::string& path) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  path = f->path;
  return 0;
}

int ComPrdctMngmnt::ComGetAttrCount(int slot) const {
  const GridRecord* f = first(slot);
  return f == nullptr ? -1 : static_cast<int>(f->attributes.size());
}

int ComPrdctMngmnt::ComGetAttrValue(int slot, int index, std::string& value) const {
  const GridRecord* f = first(slot);
  if (f == nullptr || index < 0 || index >= static_cast<int>(f->attributes.size())) return 1;
  value = f->attributes[static_cast<std::size_t>(index)].value;
  return 0;
}

int ComPrdctMngmnt::ComGetAttrName(int slot, int index, std::string& name) const {
  const GridRecord* f = first(slot);
  if (f == nullptr || index < 0 || index >= static_cast<int>(f->attributes.size())) return 1;
  name = f->attributes[static_cast<std::size_t>(index)].name;
  return 0;
}

PrdctType ComPrdctMngmnt::ComGetPrdctType(int slot) const {
  const GridRecord* f = first(slot);
  return f == nullptr ? PrdctType::None : f->type;
}

int ComPrdctMngmnt::ComAddRef(int slot) {
  GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  ++f->users;
  return 0;
}

int ComPrdctMngmnt::ComLockGrid(int slot, int chnl) {
  GridRecord* r = record(slot, chnl);
  if (r == nullptr) return 1;
  ++r->locks;
  return 0;
}

int ComPrdctMngmnt::ComUnlockGrid(int slot, int chnl) {
  GridRecord* r = record(slot, chnl);
  if (r == nullptr) return 1;
  if (r->locks > 0) --r->locks;
  return 0;
}

// A locked record is left alone and 2 is returned before the worker is paused.
int ComPrdctMngmnt::ComResetGrid(int slot, int chnl) {
  GridRecord* r = record(slot, chnl);
  if (r == nullptr) return 1;
  if (r->locks > 0) return 2;
  WorkerPause pause(*this);
  resetRecord(*r);
  return 0;
}

// HDF4 products keep date and time in separate attributes (7 and 8 for the start, 9 and 10 for the
// end). Other products keep one text at 12 or 13 for Amsr2Level3 and at 9 or 10 otherwise; it is
// split at the first 'T'. "xT12:34:56Z" gives date "x" and time "12:34:56", and a text without 'T'
// becomes the date with an empty time.
int ComPrdctMngmnt::obsDateTime(int slot, bool end, std::string& date, std::string& time) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  const auto attr = [f](std::size_t i) -> const std::string* {
    return i < f->attributes.size() ? &f->attributes[i].value : nullptr;
  };
  if (io::isHdf4(f->type)) {
    const std::string* d = attr(end ? 9 : 7);
    const std::string* t = attr(end ? 10 : 8);
    if (d == nullptr || t == nullptr) return 1;
    date = *d;
    time = *t;
    return 0;
  }
  const std::size_t index = f->type == PrdctType::Amsr2L3 ? (end ? 13 : 12) : (end ? 10 : 9);
  const std::string* text = attr(index);
  if (text == nullptr) return 1;
  const auto t = text->find('T');
  date = text->substr(0, t);
  time = t == std::string::npos ? std::string() : text->substr(t + 1);
  time.erase(std::remove_if(time.begin(), time.end(), [](char c) { return c == 'T' || c == 'Z'; }), time.end());
  return 0;
}

int ComPrdctMngmnt::ComGetObsDateTime(int slot, std::string& date, std::string& time) const {
  return obsDateTime(slot, false, date, time);
}

int ComPrdctMngmnt::ComGetObsEndDateTime(int slot, std::string& date, std::string& time) const {
  return obsDateTime(slot, true, date, time);
}

// The reader is opened for this call only, and -4 is returned when that fails. The leap-second
// table is found by appending its file name to dataDirectory, so that directory needs its trailing
// separator. For the AMSR-E reader, readScanTime always gives -1.
int ComPrdctMngmnt::ComGetScanTimes(int slot, int begin, int end, std::vector<io::ScanTimeRecord>& records) {
  records.clear();
  GridRecord* f = first(slot);
  if (f == nullptr || !f->reader) return 1;
  if (f->reader->open() != 0) return -4;
  const int rc = f->reader->readScanTime(begin, end, records, settings_.dataDirectory + "leapsec.dat");
  f->reader->close();
  return rc;
}

int ComPrdctMngmnt::ComGetPrdctName(int slot, std::string& name) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  name = f->displayName;
  return 0;
}

bool ComPrdctMngmnt::ComIsLevel2(int slot) const {
  const GridRecord* f = first(slot);
  return f != nullptr && catalogue::isLevel2(f->displayName);
}

bool ComPrdctMngmnt::ComIsLevel3(int slot) const {
  const GridRecord* f = first(slot);
  return f != nullptr && catalogue::isLevel3(f->displayName);
}

bool ComPrdctMngmnt::ComIsAmsr2Level3(int slot) const {
  const GridRecord* f = first(slot);
  return f != nullptr && catalogue::isAmsr2Level3(f->displayName);
}

int ComPrdctMngmnt::ComGetChnlMask(int slot, catalogue::ChannelMask& mask) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  mask = catalogue::channelMask(f->type, f->attributes);
  return 0;
}

int ComPrdctMngmnt::ComGetTitle(int slot, int chnl, std::string& text, bool withUnit) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  text = catalogue::title(f->type, f->attributes, chnl, withUnit);
  return 0;
}

int ComPrdctMngmnt::ComGetMetaValue(int slot, const std::string& name, std::string& value) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return -1;
  return catalogue::metaValue(f->type, f->attributes, name, value);
}

// These three wrappers ask the catalogue for a fixed metadata name.
int ComPrdctMngmnt::ComGetGranuleID(int slot, std::string& value) const {
  return ComGetMetaValue(slot, "GranuleID", value);
}
int ComPrdctMngmnt::ComGetObsStartTime(int slot, std::string& value) const {
  return ComGetMetaValue(slot, "ObservationStartDateTime", value);
}
int ComPrdctMngmnt::ComGetObsEndTime(int slot, std::string& value) const {
  return ComGetMetaValue(slot, "ObservationEndDateTime", value);
}

// '\0' stands for an empty slot.
char ComPrdctMngmnt::ComGetResMark(int slot) const {
  const GridRecord* f = first(slot);
  return f == nullptr ? '\0' : catalogue::resolutionMark(f->type, f->attributes);
}

// 2 when identification produced no display name, before the catalogue is asked.
int ComPrdctMngmnt::ComGetValueRange(int slot, catalogue::ValueRange& range) const {
  const GridRecord* f = first(slot);
  if (f == nullptr) return 1;
  if (f->displayName.empty()) return 2;
  return catalogue::valueRange(f->type, f->attributes, range);
}

}  // namespace kivo::model
