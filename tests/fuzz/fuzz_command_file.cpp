// Batch command files: any file read as the runner reads it (its line count, then each line
// kept to the line limit and cut at its first CR), and each line parsed as a command line.
//
// Input: one byte choosing the line limit (the runner's, or a small one, so that lines pass
// it), one byte choosing the size of the reader's reads (so that line ends fall on and across
// their edges), then the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch/batch_language.h"
#include "app/batch/command_file.h"
#include "app/batch/line_reader.h"
#include "fuzz_input.h"
#include "line_reference.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = (data[0] & 0x80) != 0 ? kivo::app::kMaxCommandLine : data[0];
  const std::size_t readSize = data[1] < 0x80 ? 1 + data[1] % 32 : 64 * 1024;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const kivo::fuzz::MemoryFile file(data + 2, size - 2);
  const std::vector<kivo::fuzz::ReferenceLine> expected = kivo::fuzz::referenceLines(bytes);

  kivo::app::LineReader reader(limit, readSize);
  check(reader.open(file.path()));
  kivo::app::CommandFile commands(limit);
  check(commands.open(file.path()));
  check(commands.total() == static_cast<long>(expected.size()));

  std::string line;
  std::string again;
  bool tooLong = false;
  bool tooLongAgain = false;
  for (const kivo::fuzz::ReferenceLine& want : expected) {
    check(commands.next(line, tooLong));
    check(reader.next(again, tooLongAgain));
    check(line == kivo::fuzz::keptText(want, limit) && tooLong == (want.length > limit));
    check(again == line && tooLongAgain == tooLong);
    if (tooLong) continue;  // the runner fails such a line as a whole
    kivo::app::BtchRequest request;
    const int result = kivo::app::parseCommandLine(line, request);
    check(result == kivo::app::kBtchDone || result == kivo::app::kBtchSyntax);
  }
  check(!commands.next(line, tooLong) && !reader.next(again, tooLongAgain));
  return 0;
}
