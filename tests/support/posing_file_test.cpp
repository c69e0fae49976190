// The posing file system says what the tests built on it rely on, and no more: each pose on
// the file it names alone, every call still reaching the file below.
#include "tests/support/posing_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_file.h"

namespace test_support {
namespace {

using storage::File;
using storage::OpenMode;

// What a file opened through a pose says: its kind, its length and the bytes a read of 12 at
// offset 2 gives.
struct Said {
  bool regular;
  std::optional<std::uint64_t> size;
  std::string read;
  friend bool operator==(const Said&, const Said&) = default;
};
std::ostream& operator<<(std::ostream& out, const Said& s) {
  return out << (s.regular ? "regular, " : "not regular, ")
             << (s.size ? std::to_string(*s.size) : "no size") << ", \"" << s.read << "\"";
}

Said said(File& f) {
  std::string buf(12, '?');
  const long got = f.read_at(2, buf.data(), buf.size());
  buf.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return {f.regular(), f.size(), buf};
}

TEST(PosingFileSystem, EachPoseSaysWhatItNamesOfItsFileAlone) {
  struct Case {
    const char* what;
    Pose pose;
    Said posed;
  } cases[] = {
      {"none", {}, {true, 6, "cdef"}},
      {"no regular file", Pose::not_regular(), {false, 6, "cdef"}},
      {"a length its reads never reach", Pose::of_length(1000), {true, 1000, "cdef"}},
      {"a sparse tail of zeros", Pose::sparse_to(10), {true, 10, std::string("cdef\0\0\0\0", 8)}},
      {"a sparse tail shorter than the bytes held", Pose::sparse_to(4), {true, 4, "cd"}},
      {"longer than it holds by 5000", Pose::longer_by_bytes(5000), {true, 5006, "cdef"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("a.dat", "abcdef");
    mem.put("b.dat", "abcdef");
    PosingFileSystem fs(mem);
    fs.pose("a.dat", c.pose);
    std::unique_ptr<File> a = fs.open("a.dat", OpenMode::kUpdate);
    std::unique_ptr<File> b = fs.open("b.dat", OpenMode::kUpdate);
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(said(*a), c.posed) << c.what;
    EXPECT_EQ(said(*b), (Said{true, 6, "cdef"})) << c.what << ": b.dat is not posed";
    // A write still reaches the file below.
    ASSERT_TRUE(a->write_at(0, "A", 1).ok()) << c.what;
    EXPECT_EQ(mem.get("a.dat"), "Abcdef") << c.what;
  }
}

TEST(PosingFileSystem, SaysItsOwnFreeSpaceAndOpensThroughTheLayerGiven) {
  MemoryFileSystem mem;
  mem.put("a.dat", "abcdef");
  PosingFileSystem fs(mem);
  EXPECT_EQ(fs.free_space("."), mem.free_space("."));
  fs.free_space_is(4096);
  EXPECT_EQ(fs.free_space("."), std::optional<std::uint64_t>(4096));
  EXPECT_EQ(fs.free_space("orvantis-backups"), std::optional<std::uint64_t>(4096));
  fs.free_space_is(std::nullopt);
  EXPECT_EQ(fs.free_space("."), std::nullopt);

  // The layer takes each file as opened, with its pose.
  int layered = 0;
  fs.pose("a.dat", Pose::not_regular()).open_through([&](std::unique_ptr<File> f) {
    ++layered;
    EXPECT_FALSE(f->regular());
    return f;
  });
  EXPECT_NE(fs.open("a.dat", OpenMode::kRead), nullptr);
  EXPECT_EQ(fs.open("none.dat", OpenMode::kRead), nullptr);
  EXPECT_EQ(layered, 1) << "a file that is not there is handed to no layer";
}

}  // namespace
}  // namespace test_support
