// The settings file: any file is read through the settings object; then writes of the whole
// record and of single keys (fuzz-chosen sections, keys, ids and values, long ones too) must
// read back as written, leave every other key as it was and never add a key a second time.
//
// Input: the file's bytes, optionally followed by "\n\x01OPS\n" and a script of operations
// separated by '\x1e', each an operation letter and fields separated by '\x1f':
//   P section key value   set one key of the file (the profile writer) and save it
//   T id text             set a text setting          F id 0|1   set a flag setting
//   V id number           set a number setting        W          write the settings record

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/profile_file.h"
#include "app/settings/settings_store.h"

namespace {

using kivo::app::ComPrpCnfInfo;
using kivo::app::ProfileFile;

constexpr std::string_view kOpsMark = "\n\x01OPS\n";
constexpr std::size_t kMaxOps = 32;
constexpr std::size_t kMaxRecordWrites = 4;  // each reads and writes the whole file four times
constexpr const char* kProgramFolder = "/opt/kivo/";

void check(bool ok) {
  if (!ok) std::abort();
}

// A folder for this process's settings file, in memory where /dev/shm is writable (the writer
// syncs every file it replaces), removed at exit.
const std::string& workFolder() {
  static const std::string folder = [] {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                          "/kivo-fuzz-settings-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr);
    static const std::string removeAtExit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return folder;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The contents of the file's lines, each without its line end.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// What a value reads back as: cut at its first line break or NUL and to the value limit.
std::string storedForm(std::string_view value) {
  const std::size_t stop = value.find_first_of(std::string_view("\r\n\0", 3));
  return std::string(kivo::app::cutUtf8(value.substr(0, stop), kivo::app::kProfileMaxValueBytes));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A key named by the script, with what it read as before the last write.
struct Probe {
  std::string section;
  std::string key;
  bool present = false;
  std::string value;
};

void look(const ProfileFile& file, Probe& p) {
  const std::string a = file.getString(p.section, p.key, "\x01" "a");
  const std::string b = file.getString(p.section, p.key, "\x01" "b");
  p.present = a == b;
  p.value = a;
}

// Every probe except those of the section and key just written still reads as before.
void checkProbes(const ProfileFile& file, const std::vector<Probe>& probes, std::string_view section, std::string_view key) {
  for (const Probe& p : probes) {
    if (sameIgnoringCase(p.section, section) && (key.empty() || sameIgnoringCase(p.key, key))) continue;
    Probe now = p;
    look(file, now);
    check(now.present == p.present && now.value == p.value);
  }
}

void lookAll(const ProfileFile& file, std::vector<Probe>& probes) {
  for (Probe& p : probes) look(file, p);
}

// One key set through the profile writer and saved.
void setKey(const std::string& path, std::vector<Probe>& probes, const std::string& section, const std::string& key,
            std::string_view value) {
  ProfileFile file;
  const int loaded = file.load(path);
  if (loaded != kivo::app::kProfileOk && loaded != kivo::app::kProfileNotFound) return;  // never replaced
  const std::string before = readBytes(path);
  Probe target{section, key, false, {}};
  look(file, target);
  lookAll(file, probes);

  const std::string textBefore = file.text();
  if (file.setString(section, key, value) != kivo::app::kProfileOk) {
    check(file.text() == textBefore);
    return;
  }
  if (file.save(path) != kivo::app::kProfileOk) {
    check(readBytes(path) == before);
    return;
  }
  ProfileFile after;
  check(after.load(path) == kivo::app::kProfileOk);
  check(after.getString(section, key, "\x01") == storedForm(value));
  checkProbes(after, probes, section, key);

  const std::string afterBytes = readBytes(path);
  const std::vector<std::string_view> was = linesOf(before);
  const std::vector<std::string_view> now = linesOf(afterBytes);
  if (target.present) {
    // Replaced in place: the same lines but one.
    check(now.size() == was.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < was.size(); ++i) changed += was[i] != now[i] ? 1 : 0;
    check(changed <= 1);
  } else {
    // Added: the key line, and a section line with a blank line before it; the old lines
    // stay in their order.
    check(now.size() >= was.size() + 1 && now.size() <= was.size() + 3);
    std::size_t i = 0;
    for (std::string_view line : now) {
      if (i < was.size() && line == was[i]) ++i;
    }
    check(i == was.size());
  }
  probes.push_back(target);
}

enum class Kind { kNone, kText, kFlag, kNumber };

struct Setting {
  Kind kind = Kind::kNone;
  std::string text;
  int number = 0;  // a flag as 0 or 1
  bool operator==(const Setting&) const = default;
};
using Record = std::vector<Setting>;  // by id; ids -1 and kSettingIdMax + 1 at the ends

// Every setting through the object's getters: each id has one kind, or none.
Record readAll(const ComPrpCnfInfo& s) {
  Record r;
  for (int id = -1; id <= kivo::app::kSettingIdMax + 1; ++id) {
    Setting one;
    bool flag = false;
    int kinds = 0;
    if (s.ComGetStr(id, &one.text) == 0) ++kinds, one.kind = Kind::kText;
    if (s.ComGetFlg(id, &flag) == 0) ++kinds, one.kind = Kind::kFlag, one.number = flag ? 1 : 0;
    if (s.ComGetVal(id, &one.number) == 0) ++kinds, one.kind = Kind::kNumber;
    check(kinds <= 1);
    check(s.ComGetStr(id, nullptr) != 0 && s.ComGetFlg(id, nullptr) != 0 && s.ComGetVal(id, nullptr) != 0);
    r.push_back(one);
  }
  return r;
}

const Setting& at(const Record& r, int id) { return r[static_cast<std::size_t>(id + 1)]; }

// The ids that live in memory only.
bool inMemoryOnly(int id) { return id == kivo::app::kIdOutTtlIndiPnt || id == kivo::app::kIdAnmTitle || id == kivo::app::kIdImgTitle; }

// The record written and read back: texts as stored, flags as they were, numbers as they
// were or, out of their range, the defaults; other keys of the file untouched.
void writeRecord(const std::string& path, const ComPrpCnfInfo& record, const Record& defaults,
                 const std::vector<Probe>& probes) {
  const std::string before = readBytes(path);
  ProfileFile file;
  const bool readable = file.load(path) == kivo::app::kProfileOk;
  // Keys of the record's own sections may change; those of every other section may not.
  std::vector<Probe> others;
  for (const Probe& p : probes) {
    if (!sameIgnoringCase(p.section, "DIR") && !sameIgnoringCase(p.section, "MAP") &&
        !sameIgnoringCase(p.section, "GENERIC")) {
      others.push_back(p);
    }
  }
  lookAll(file, others);
  if (record.ComWriteCnf() != kivo::app::kCnfOk) {
    check(readBytes(path) == before);
    return;
  }
  check(readable);
  ComPrpCnfInfo back(kProgramFolder, path);
  check(back.ComReadCnf() == kivo::app::kCnfOk);
  const Record wrote = readAll(record);
  const Record read = readAll(back);
  for (int id = -1; id <= kivo::app::kSettingIdMax + 1; ++id) {
    const Setting& w = at(wrote, id);
    const Setting& r = at(read, id);
    check(r.kind == w.kind);
    if (inMemoryOnly(id)) {
      check(r.text.empty() && r.number == 0);
    } else if (w.kind == Kind::kText) {
      check(r.text == storedForm(w.text));
    } else if (w.kind == Kind::kFlag) {
      check(r.number == w.number);
    } else if (w.kind == Kind::kNumber) {
      check(r.number == w.number || r.number == at(defaults, id).number);
    }
  }
  ProfileFile after;
  check(after.load(path) == kivo::app::kProfileOk);
  checkProbes(after, others, "", "");

  // What was read back is written back and read the same.
  check(back.ComWriteCnf() == kivo::app::kCnfOk);
  ComPrpCnfInfo again(kProgramFolder, path);
  check(again.ComReadCnf() == kivo::app::kCnfOk);
  check(readAll(again) == read);
}

int numberOf(std::string_view text) {
  return static_cast<int>(std::strtol(std::string(text).c_str(), nullptr, 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find(kOpsMark);
  const std::string_view fileBytes = input.substr(0, mark);
  const std::string_view script = mark == std::string_view::npos ? std::string_view() : input.substr(mark + kOpsMark.size());

  const std::string path = workFolder() + "/KIVOMeriview.ini";
  writeBytes(path, fileBytes);

  ComPrpCnfInfo defaultsRecord(kProgramFolder, workFolder() + "/missing.ini");
  check(defaultsRecord.ComReadCnf() == kivo::app::kCnfOk);
  const Record defaults = readAll(defaultsRecord);

  ComPrpCnfInfo settings(kProgramFolder, path);
  const bool readable = settings.ComReadCnf() == kivo::app::kCnfOk;
  (void)readAll(settings);
  if (!readable) {
    // An unreadable file reads as the defaults and is never replaced.
    check(settings.ComWriteCnf() != kivo::app::kCnfOk);
    check(readBytes(path) == fileBytes);
    return 0;
  }

  // The record as read is written back and reads the same.
  std::vector<Probe> probes;
  writeRecord(path, settings, defaults, probes);

  std::size_t done = 0;
  std::size_t recordWrites = 0;
  for (std::string_view op : split(script, '\x1e')) {
    if (op.empty() || ++done > kMaxOps) continue;
    const std::vector<std::string_view> f = split(op.substr(1), '\x1f');
    auto field = [&f](std::size_t i) { return i < f.size() ? f[i] : std::string_view(); };
    switch (op.front()) {
      case 'P':
        setKey(path, probes, std::string(field(0)), std::string(field(1)), field(2));
        break;
      case 'T':
        settings.ComSetStr(numberOf(field(0)), field(1));
        break;
      case 'F':
        settings.ComSetFlg(numberOf(field(0)), field(1) == "1");
        break;
      case 'V':
        settings.ComSetVal(numberOf(field(0)), numberOf(field(1)));
        break;
      case 'W':
        if (++recordWrites <= kMaxRecordWrites) writeRecord(path, settings, defaults, probes);
        break;
      default:
        break;
    }
  }
  return 0;
}
