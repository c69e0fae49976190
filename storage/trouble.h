// What went wrong in a run, for the system operator: each failure is one line on the error
// stream, and any failure makes the run end with a non-zero exit status.
#pragma once

#include <ostream>
#include <string>

namespace storage {

class Trouble {
 public:
  explicit Trouble(std::ostream& err) : err_(err) {}
  // Writes line and a line feed to the error stream and marks the run as damaged.
  void report(const std::string& line) {
    err_ << line << '\n';
    err_.flush();
    damaged_ = true;
  }
  // Marks the run as damaged for a failure whose message was already written.
  void mark() { damaged_ = true; }
  bool damaged() const { return damaged_; }
  std::ostream& err() { return err_; }

 private:
  std::ostream& err_;
  bool damaged_ = false;
};

}  // namespace storage
