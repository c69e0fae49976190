// The dry run's report.
#include "run/dry_run.h"

#include <algorithm>
#include <vector>

#include "bank/accounts.h"
#include "bank/collection.h"
#include "bank/ledger.h"
#include "context/counted.h"
#include "gamedb/control_characters.h"
#include "gamedb/echo.h"
#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"

namespace run {
namespace {

using storage::OverlayFileSystem;

// The record size of each file of fixed records; 0 for the text files and any other.
std::size_t record_size(const std::string& name) {
  // The names are matched exactly, and report_dry_run takes a 0 from here as the sign to try the
  // text form and then the plain size, so a 0 never reaches the divisions in report_records.
  if (name == "gxdata.dat") return gamedb::kRecordSize;
  if (name == "gxsmf.dat") return gamedb::kMessageSize;
  if (name == "aliens.dat") return gamedb::AlienRecord::kSize;
  if (name == "ferrengi.dat") return gamedb::FerrengiRecord::kSize;
  if (name == "gxloans.dat") return bank::kLoanSize;
  if (name == "fedbount.dat") return bank::kBountySize;
  if (name == "galabank.dat") return bank::kAccountSize;
  return 0;
}

bool text_file(const std::string& name) { return name == "gxopeng.dat" || name == "convo.dat"; }

// The separator goes in only once s holds something, so 3 and 7 give "3, 7" and an empty list
// gives an empty string.
std::string numbers(const std::vector<std::uint64_t>& list) {
  std::string s;
  for (std::uint64_t n : list) s += (s.empty() ? "" : ", ") + std::to_string(n);
  return s;
}

// Record k of bytes (a partial last record as it is); empty past the end.
std::string_view record(const std::string& bytes, std::uint64_t k, std::size_t size) {
  // The offset is worked out in 64 bits and checked against the length before it is narrowed;
  // substr then cuts a partial last record short by itself.
  const std::uint64_t at = k * size;
  if (at >= bytes.size()) return {};
  return std::string_view(bytes).substr(static_cast<std::size_t>(at), size);
}

// Compares the file before and after, record by record. The caller must have made sure that
// c.after is set and size is not 0, as both are used unchecked.
void report_records(const std::string& name, const storage::OverlayFileSystem::Change& c,
                    std::size_t size, std::ostream& err) {
  // A file that was not there counts as empty, so had is 0 and its records all come out as added.
  const std::string before = c.before.value_or(std::string());
  const std::string& after = *c.after;
  // Rounds up so that a partial last record counts: 25 bytes in records of 10 give (25 + 9) / 10 =
  // 3.
  const std::uint64_t had = (before.size() + size - 1) / size;
  const std::uint64_t has = (after.size() + size - 1) / size;
  std::vector<std::uint64_t> changed, added;
  for (std::uint64_t k = 0; k < std::max(had, has); ++k) {
    // Past the end of either side record gives an empty view, so a record that only one side has
    // always differs. One lost when the file was cut has k below had and is listed among the
    // changed.
    if (record(before, k, size) == record(after, k, size)) continue;
    (k < had ? changed : added).push_back(k);
  }
  err << "  " << name << ":";
  if (!c.before) err << " made,";
  if (!changed.empty()) err << " records " << numbers(changed) << " change";
  if (!changed.empty() && !added.empty()) err << ",";
  if (!added.empty()) err << " records " << numbers(added) << " are added";
  if (after.size() < before.size()) err << " (cut from " << before.size() << " bytes)";
  err << " (" << size << " bytes each)\n";
  if (name != "gxsmf.dat") return;
  // The messages: the replies that take the place of commands, and the notices added.
  auto show = [&](std::uint64_t k, const char* what) {
    gamedb::MessageRecord m;
    const std::string_view r = record(after, k, size);
    // The smaller of the two lengths bounds the copy, so a partial last record is not read past
    // its end.
    std::copy_n(r.begin(), std::min(r.size(), m.bytes.size()), m.bytes.begin());
    err << "    record " << k << ", " << what << " to trader " << m.to() << ": "
        << gamedb::shown_reply(m.text()) << "\n";
  };
  for (std::uint64_t k : changed) show(k, "reply");
  for (std::uint64_t k : added) show(k, "message");
}

void report_text(const std::string& name, const storage::OverlayFileSystem::Change& c,
                 std::ostream& err) {
  const std::string before = c.before.value_or(std::string());
  const std::string& after = *c.after;
  // Only a pure append can be shown as added lines: the old bytes must all stand unchanged at the
  // front. Otherwise just the two sizes are told.
  if (after.size() < before.size() || after.compare(0, before.size(), before) != 0) {
    err << "  " << name << ": " << after.size() << " bytes, in place of " << before.size() << "\n";
    return;
  }
  std::vector<std::string> lines;
  std::string_view rest = std::string_view(after).substr(before.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    lines.emplace_back(rest.substr(0, end));
    // A last line without its line end has end at npos and takes all that is left; end + 2 steps
    // over both characters of the line end. "a\r\nb\r\n" thus gives two lines and no empty third.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  err << "  " << name << ": " << context::counted(lines.size(), "line", "lines") << " added\n";
  for (const std::string& line : lines) err << "    " << gamedb::caret_notation(line) << "\n";
}

}  // namespace

void report_dry_run(const std::map<std::string, storage::OverlayFileSystem::Change>& changes,
                    const std::string& dir_shown, DryRunEnd end, std::ostream& err) {
  // A refused run changes nothing: were something changed all the same, it is reported.
  if (end == DryRunEnd::kRefused && changes.empty()) {
    err << "\nDry run: nothing was written to " << dir_shown
        << ". The run was refused at the start, so there is nothing to report.\n";
    return;
  }
  err << "\nDry run: nothing was written to " << dir_shown << ". A real run would change";
  err << (changes.empty() ? " nothing.\n" : ":\n");
  for (const auto& [name, c] : changes) {
    // These two cases come before any look at c.after, so such a change is told by its
    // moved_length and not by its contents.
    if (c.too_long) {
      err << "  " << name << ": changes, " << c.moved_length << " bytes (too long to show)\n";
    } else if (c.moved_from) {
      err << "  " << name << ": " << *c.moved_from << " renamed to it, " << c.moved_length
          << " bytes\n";
    } else if (!c.after) {
      // Past this branch c.after is known to be set, which the record and text reports and the
      // size below rely on.
      err << "  " << name << ": removed\n";
    } else if (const std::size_t size = record_size(name); size != 0) {
      report_records(name, c, size, err);
    } else if (text_file(name)) {
      report_text(name, c, err);
    } else {
      err << "  " << name << ": " << (c.before ? "changes" : "made") << ", " << c.after->size()
          << " bytes\n";
    }
  }
  err << "The random draws (the planet's move, rumours, insults) follow the clock: a real run "
         "at another moment draws otherwise.\n";
}

}  // namespace run
