// Reading a hosted game into memory.
#include "gxhost/hosted_game.h"

#include <algorithm>
#include <sstream>

namespace gxhost {

std::optional<HostedGame> read_hosted_game(storage::FileSystem& fs, std::ostream& err) {
  HostedGame g;
  // The configuration's own warnings are no concern of the commands that read it here.
  std::ostringstream quiet;
  // The persona must also be a number that trader_record accepts, because the records are later
  // looked up through it.
  if (!fs.exists("orvantis.cfg") || !context::read_configuration(fs, g.config, quiet) ||
      !gamedb::trader_record(g.config.persona_trader)) {
    err << "gxhost: orvantis.cfg does not name the persona; make the game with gxhost new.\n";
    return std::nullopt;
  }
  std::unique_ptr<storage::File> f = fs.open("gxdata.dat", storage::OpenMode::kRead);
  std::vector<std::uint8_t> bytes(gamedb::kRecordCount * gamedb::kRecordSize);
  // The whole database, 1702 * 126 = 214452 bytes, is asked for in one read, so a file even one
  // byte short is refused.
  if (!f || f->read_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    err << "gxhost: cannot read the 1702 records of gxdata.dat.\n";
    return std::nullopt;
  }
  g.records.resize(gamedb::kRecordCount);
  // Cuts the buffer into records in file order, so record i comes from byte i * 126 and an index
  // into records is the record number.
  for (std::size_t i = 0; i < g.records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * gamedb::kRecordSize),
                gamedb::kRecordSize, g.records[i].bytes.begin());
  }
  return g;
}

}  // namespace gxhost
