// The lock and link refusals, phrased once for every program of Orvantis.
#include "context/refusals.h"

namespace context {

// Maps each storage outcome to a finished line of text, or to std::nullopt when there is nothing
// to refuse, so that a caller tests the optional and says what it holds. Neither function looks at
// the disk: the lock is tried and the link looked for beforehand, and only the outcome is passed
// in. As the texts say that nothing was changed, both belong before the first write.
std::optional<LockRefused> lock_refused(storage::LockAtName found) {
  switch (found) {
    case storage::LockAtName::kLocked:
      return std::nullopt;
    case storage::LockAtName::kBusy:
      return LockRefused{
          "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n",
          true};
    case storage::LockAtName::kGone:
      return LockRefused{
          "gxdata.dat was taken away while it was being locked; nothing was changed.\n", false};
    case storage::LockAtName::kUnknown:
      return LockRefused{
          "cannot tell whether the locked gxdata.dat is the file of that name; nothing was "
          "changed.\n",
          false};
    case storage::LockAtName::kMoving:
      return LockRefused{
          "gxdata.dat was replaced again and again while it was being locked; nothing was "
          "changed.\n",
          true};
  }
  // Not reached: every outcome has its case above, and the compiler names one left out.
  return LockRefused{"gxdata.dat could not be locked; nothing was changed.\n", false};
}

std::optional<std::string> link_refused(std::string_view name, storage::Link link,
                                        std::string_view program) {
  // Copied into a string of its own, which then grows into the whole line: "convo.dat" becomes
  // "convo.dat is a symbolic link; " and program follows.
  std::string line(name);
  switch (link) {
    case storage::Link::kNone:
      return std::nullopt;
    case storage::Link::kSymbolic:
      line += " is a symbolic link; ";
      line += program;
      line +=
          " writes no game file through a link, which could lead to any file outside the "
          "game's directory. Put the file itself in its place; nothing was changed.\n";
      return line;
    // This text is the same for every program: program is not used here.
    case storage::Link::kHard:
      line +=
          " has a second name (a hard link, as cp -al makes); writing it would change the file "
          "of the other name too. Give it a copy of its own (cp without -l); nothing was "
          "changed.\n";
      return line;
  }
  return line + " is a link; nothing was changed.\n";  // not reached, as above
}

}  // namespace context
