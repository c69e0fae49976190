// The advisory lock of a file held in memory, as the in-memory file systems keep it (the tests'
// memory, the dry run's overlay, the power-cut disk): the file says whether some handle holds
// its lock, each handle whether it is the one.
#pragma once

namespace storage {

class HandleLock {
 public:
  // Takes the lock of the file whose flag is locked, without waiting; true when this handle
  // holds it (also when it already did).
  bool take(bool& locked) {
    if (held_) return true;
    if (locked) return false;
    locked = held_ = true;
    return true;
  }
  // Lets go of the lock when this handle holds it.
  void release(bool& locked) {
    if (held_) locked = false;
    held_ = false;
  }

 private:
  bool held_ = false;
};

}  // namespace storage
