// The rules of the faulty file system: which calls fail, and how.
#include "tests/support/faulty_file.h"

namespace test_support {

// A fail_at of 0 must add no rule: decide counts from 1, so a crash rule with nth 0 would hit from
// the very first call.
FaultyFileSystem::FaultyFileSystem(storage::FileSystem& inner, std::uint64_t fail_at, Mode mode)
    : RecordingFileSystem(inner) {
  if (fail_at != 0) fail(mode, any_call(), fail_at);
}

FaultyFileSystem& FaultyFileSystem::fail(Mode mode, Calls which, std::uint64_t nth) {
  switch (mode) {
    case Mode::kFailOne:
      return fail_once(std::move(which), nth);
    case Mode::kCrashFrom:
      return crash_from(std::move(which), nth);
    case Mode::kShortWrite:
      return tear(std::move(which), nth);
  }
  return *this;
}

FaultyFileSystem& FaultyFileSystem::add(Rule rule) {
  rules_.push_back(std::move(rule));
  return *this;
}

FaultyFileSystem& FaultyFileSystem::fail_once(Calls which, std::uint64_t nth) {
  return add({std::move(which), nth, Fault::Kind::kFail, false});
}

FaultyFileSystem& FaultyFileSystem::fail_from(Calls which, std::uint64_t nth) {
  return add({std::move(which), nth, Fault::Kind::kFail, true});
}

FaultyFileSystem& FaultyFileSystem::tear(Calls which, std::uint64_t nth, std::size_t kept) {
  return add({std::move(which), nth, Fault::Kind::kTorn, false, kept});
}

FaultyFileSystem& FaultyFileSystem::fill_disk(Calls which, std::uint64_t nth) {
  return add({std::move(which), nth, Fault::Kind::kFull, true});
}

FaultyFileSystem& FaultyFileSystem::crash_from(Calls which, std::uint64_t nth) {
  return add({std::move(which), nth, Fault::Kind::kCrash, true});
}

FaultyFileSystem& FaultyFileSystem::before_each(Calls which,
                                                std::function<void(const Call&)> action) {
  // The hook's nth stays 0, which decide takes as every matching call.
  hooks_.push_back({std::move(which), std::move(action)});
  return *this;
}

FaultyFileSystem& FaultyFileSystem::before(Calls which, std::uint64_t nth,
                                           std::function<void()> action) {
  // The wrapper drops the Call argument so that both kinds of hook share one type.
  hooks_.push_back(
      {std::move(which), [action = std::move(action)](const Call&) { action(); }, nth});
  return *this;
}

// Hooks run before the rules are consulted, so an action runs even when a rule then fails the same
// call. After a crash neither hooks nor counters move.
Fault FaultyFileSystem::decide(const Call& call, std::uint64_t) {
  if (crashed_) return {Fault::Kind::kCrash};
  for (Hook& hook : hooks_) {
    if (!hook.which.matches(call)) continue;
    ++hook.seen;
    if (hook.nth == 0 || hook.seen == hook.nth) hook.action(call);
  }
  Fault fault;
  // Every rule counts the calls it matches, whichever of them decides this one.
  for (Rule& rule : rules_) {
    if (!rule.which.matches(call)) continue;
    ++rule.seen;
    // With nth 2 and three matching calls, a from rule hits the second and third, any other rule
    // the second alone.
    const bool hit = rule.from ? rule.seen >= rule.nth : rule.seen == rule.nth;
    // The first added rule that hits decides; later ones have already counted the call above.
    if (!hit || fault.kind != Fault::Kind::kNone) continue;
    fault = {rule.kind, rule.kept};
    // A torn write or a full disk is about writes: any other call the rule matches fails.
    if ((rule.kind == Fault::Kind::kTorn && call.op != Op::kWrite)) fault = {Fault::Kind::kFail};
    // Clearing the fault leaves the call open to the rules added after this one.
    if (rule.kind == Fault::Kind::kFull && call.op != Op::kWrite) fault = {};
  }
  // Only a crash that won the call latches; one masked by an earlier rule can still start at its
  // next matching call.
  if (fault.kind == Fault::Kind::kCrash) crashed_ = true;
  return fault;
}

}  // namespace test_support
