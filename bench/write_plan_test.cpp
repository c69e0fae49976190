// The floor's plan: what counts as a step of the least work a run must do.
#include "bench/write_plan.h"

#include <gtest/gtest.h>

#include "gamedb/message_record.h"
#include "tests/support/memory_file.h"

namespace bench {
namespace {

std::vector<std::string> lines(PlanRecorder& plan) {
  std::vector<std::string> out;
  for (const PlanStep& s : plan.steps()) out.push_back(s.line);
  return out;
}

TEST(PlanRecorder, OneWriteForEachChangedRecordOfACommandAndNoneForUnchangedBytes) {
  storage::MemoryFileSystem mem;
  mem.put("gxsmf.dat", std::string(2 * gamedb::kMessageSize, 'm'));  // two commands waiting
  mem.put("gxdata.dat", std::string(4 * 126, 'r'));
  PlanRecorder plan(mem);
  std::unique_ptr<storage::File> db = plan.open("gxdata.dat", storage::OpenMode::kUpdate);
  std::unique_ptr<storage::File> msgs = plan.open("gxsmf.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(db && msgs);
  char buf[126];
  const std::string changed(126, 'c'), again(126, 'd'), same(126, 'r');
  const std::string reply(gamedb::kMessageSize, 'R');
  db->read_at(0, buf, 126);
  db->read_at(126, buf, 126);  // a file is read once in the floor
  // Maintenance: the same record written twice is two changes (no command joins them), and
  // an appended notice ends nothing.
  db->write_at(252, changed.data(), 126);
  db->write_at(252, again.data(), 126);
  msgs->write_at(2 * gamedb::kMessageSize, reply.data(), reply.size());
  // The walk reads the message base, then command 0 changes record 1 twice (one write) and
  // writes record 3 as it was (none).
  msgs->read_at(0, buf, 100);
  db->write_at(126, changed.data(), 126);
  db->write_at(378, same.data(), 126);
  db->write_at(126, again.data(), 126);
  msgs->write_at(0, reply.data(), reply.size());
  // Command 1: record 1 again, a new change in a new command.
  db->write_at(126, changed.data(), 126);
  msgs->write_at(gamedb::kMessageSize, reply.data(), reply.size());
  db->sync();
  EXPECT_EQ(lines(plan),
            (std::vector<std::string>{"read gxdata.dat 504", "write gxdata.dat 252 126",
                                      "write gxdata.dat 252 126", "write gxsmf.dat 372 186",
                                      "read gxsmf.dat 558", "write gxdata.dat 126 126",
                                      "write gxsmf.dat 0 186", "write gxdata.dat 126 126",
                                      "write gxsmf.dat 186 186", "sync gxdata.dat"}));
  // Every write still reached the file.
  EXPECT_EQ(mem.get("gxdata.dat").substr(126, 126), changed);
  EXPECT_EQ(mem.get("gxdata.dat").substr(252, 126), again);
}

}  // namespace
}  // namespace bench
