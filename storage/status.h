// What a call of the file layer did: nothing to say when it succeeded, and when it failed,
// which call on which file failed and why, in the system's words ("No space left on device"),
// so that every message about it can say why.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace storage {

class [[nodiscard]] Status {
 public:
  // Success: holds nothing, costs nothing to make, copy or test.
  Status() = default;
  Status(const Status& other) : failure_(other.failure_ ? new Failure(*other.failure_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) failure_.reset(other.failure_ ? new Failure(*other.failure_) : nullptr);
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  // A failure of the call context ("sync galabank.daf"), for the reason given.
  static Status error(std::string context, std::string reason) {
    return Status(std::move(context), std::move(reason), false);
  }
  // A failure because the file (or a file the call needed) does not exist.
  static Status not_found(std::string context, std::string reason) {
    return Status(std::move(context), std::move(reason), true);
  }

  bool ok() const { return failure_ == nullptr; }
  // True when the call failed because a file does not exist.
  bool is_not_found() const { return failure_ && failure_->missing; }

  // The failed call and its file ("sync galabank.daf"); empty when ok.
  const std::string& context() const { return failure_ ? failure_->context : empty(); }
  // Why it failed, in the system's words ("No space left on device"); empty when ok.
  const std::string& reason() const { return failure_ ? failure_->reason : empty(); }
  // Both: "sync galabank.daf: No space left on device"; empty when ok.
  std::string message() const {
    if (!failure_) return {};
    if (failure_->reason.empty()) return failure_->context;
    return failure_->context + ": " + failure_->reason;
  }

 private:
  struct Failure {
    std::string context;
    std::string reason;
    bool missing = false;
  };
  Status(std::string context, std::string reason, bool missing)
      : failure_(new Failure{std::move(context), std::move(reason), missing}) {}
  static const std::string& empty() {
    static const std::string none;
    return none;
  }

  std::unique_ptr<Failure> failure_;  // null on success
};

// The reason of a failure as our lines show it after the file's name: ": " and the reason,
// or nothing when the status holds no reason (or is ok).
inline std::string because(const Status& status) {
  return status.reason().empty() ? std::string() : ": " + status.reason();
}

}  // namespace storage
