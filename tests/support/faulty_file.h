// A file system for tests that wraps another, records every call of the file layer (see
// recording_file.h) and makes calls fail by rules: a rule names a kind of call and a file
// (or any), and which of the calls it matches fail, and how.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/recording_file.h"

namespace test_support {

// The calls a rule is about: those of one kind (of any kind when none) on one file (on any
// when empty), and, when given, at one offset for one length.
struct Calls {
  Calls() = default;
  Calls(std::optional<Op> op_, std::string name_ = {}, std::optional<std::uint64_t> offset_ = {},
        std::optional<std::uint64_t> length_ = {})
      : op(op_), name(std::move(name_)), offset(offset_), length(length_) {}

  std::optional<Op> op;
  std::string name;
  std::optional<std::uint64_t> offset, length;

  bool matches(const Call& call) const {
    return (!op || call.op == *op) && (name.empty() || call.name == name) &&
           (!offset || call.offset == *offset) && (!length || call.length == *length);
  }
};
// Every call; every call of a kind; every call of a kind on a file; one read or write.
inline Calls any_call() { return {}; }
inline Calls every(Op op) { return {op, {}}; }
inline Calls on(Op op, std::string name) { return {op, std::move(name)}; }
inline Calls at(Op op, std::string name, std::uint64_t offset, std::uint64_t length) {
  return {op, std::move(name), offset, length};
}

class FaultyFileSystem : public RecordingFileSystem {
 public:
  // The shorthand of the sweeps over every call of a run, one rule over all calls.
  enum class Mode {
    kFailOne,     // call number fail_at fails; every other call goes through (fail_once)
    kCrashFrom,   // call number fail_at and every later one fail, and nothing more reaches
                  // the disk: what is on disk is what a process killed there would leave
    kShortWrite,  // as kFailOne, but when call fail_at is a write that makes the file
                  // longer, its bytes up to half of the growth reach the file before it
                  // fails, as on a disk that is full (tear with Fault::kAsFullDisk)
  };

  // Wraps inner, which must outlive this object, with no rule.
  explicit FaultyFileSystem(storage::FileSystem& inner) : RecordingFileSystem(inner) {}
  // Wraps inner with the one rule of mode over every call; fail_at counts from 1, and 0
  // fails nothing.
  FaultyFileSystem(storage::FileSystem& inner, std::uint64_t fail_at, Mode mode = Mode::kFailOne);

  // The rule of mode over the nth call of which (see Mode).
  FaultyFileSystem& fail(Mode mode, Calls which, std::uint64_t nth = 1);

  // The rules. nth counts the calls that match, from 1; each returns *this, to add more.
  // The nth call of which fails (a read gives half of what was asked); the others go through.
  FaultyFileSystem& fail_once(Calls which, std::uint64_t nth = 1);
  // The nth call of which and every later one of which fail.
  FaultyFileSystem& fail_from(Calls which, std::uint64_t nth = 1);
  // The nth call of which, a write, writes its first kept bytes and then fails; with
  // Fault::kAsFullDisk, what falls inside its file and half of the growth (nothing when it
  // does not make its file longer).
  FaultyFileSystem& tear(Calls which, std::uint64_t nth = 1, std::size_t kept = Fault::kAsFullDisk);
  // From the nth call of which on, the disk is full: every write of which that makes its file
  // longer writes what falls inside and half of the growth, and fails with kNoSpace in a
  // Status of the real file system's form ("write NAME"); writes inside a file go through.
  FaultyFileSystem& fill_disk(Calls which = every(Op::kWrite), std::uint64_t nth = 1);
  // From the nth call of which on, every call fails and nothing reaches the disk, as when
  // the process is killed there.
  FaultyFileSystem& crash_from(Calls which, std::uint64_t nth = 1);

  // Runs action before each call of which reaches the file system below (another process
  // at work between two calls of this one); action may use that file system.
  FaultyFileSystem& before_each(Calls which, std::function<void(const Call&)> action);
  // Runs action once, just before the nth call of which (from 1) reaches the file system
  // below (another process at work at one moment of this one's).
  FaultyFileSystem& before(Calls which, std::uint64_t nth, std::function<void()> action);

  // True once a crash rule has started: nothing reaches the disk any more.
  bool crashed() const { return crashed_; }

 protected:
  Fault decide(const Call& call, std::uint64_t number) override;

 private:
  struct Rule {
    Calls which;
    std::uint64_t nth;
    Fault::Kind kind;
    bool from;  // every matching call from the nth on, not the nth alone
    std::size_t kept = Fault::kAsFullDisk;
    std::uint64_t seen = 0;
  };
  FaultyFileSystem& add(Rule rule);
  struct Hook {
    Calls which;
    std::function<void(const Call&)> action;
    std::uint64_t nth = 0;  // 0: before each call of which; else before the nth alone
    std::uint64_t seen = 0;
  };
  std::vector<Rule> rules_;
  std::vector<Hook> hooks_;
  bool crashed_ = false;
};

}  // namespace test_support
