// What went wrong in a run, for the system operator: each failure is one line on the error
// stream, and any failure makes the run end with a non-zero exit status. The first reason
// is kept, for the run's summary line.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace storage {

class Trouble {
 public:
  explicit Trouble(std::ostream& err) : err_(err) {}
  // Writes line and a line feed to the error stream and marks the run as damaged. The first
  // failure's reason is kept: short_reason when given (line said in a few words), else line.
  void report(const std::string& line, std::string short_reason = {}) {
    err_ << line << '\n';
    err_.flush();
    damaged_ = true;
    note_reason(short_reason.empty() ? line : std::move(short_reason));
  }
  // Marks the run as damaged for a failure whose message was already written.
  void mark() { damaged_ = true; }
  // Keeps reason as the run's first reason, unless one is kept already; marks nothing (for a
  // failure whose message was written elsewhere, or a start-up refused).
  void note_reason(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
  }
  bool damaged() const { return damaged_; }
  // The first reason kept; empty when none was.
  const std::string& reason() const { return reason_; }
  std::ostream& err() { return err_; }

 private:
  std::ostream& err_;
  bool damaged_ = false;
  std::string reason_;
};

}  // namespace storage
