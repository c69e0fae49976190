// Bases for wrappers of datatrim's file layer: every call goes to the wrapped file or disk
// unchanged, so that a wrapper overrides only the calls it changes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "datatrim/disk.h"

namespace datatrim {

// A DiskFile that hands every call to the file it owns.
class ForwardingDiskFile : public DiskFile {
 public:
  explicit ForwardingDiskFile(std::unique_ptr<DiskFile> inner) : inner_(std::move(inner)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    return inner_->read_at(offset, buf, n);
  }
  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    return inner_->write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override { return inner_->size(); }
  bool sync() override { return inner_->sync(); }
  bool try_lock() override { return inner_->try_lock(); }
  std::optional<FileIdentity> identity() override { return inner_->identity(); }
  bool close() override { return inner_->close(); }

 protected:
  DiskFile& inner() { return *inner_; }

 private:
  std::unique_ptr<DiskFile> inner_;
};

// A Disk that hands every call to another, which must outlive it; open returns the inner
// disk's file as it is. replace is made of the calls above, so a wrapper sees each step.
class ForwardingDisk : public Disk {
 public:
  explicit ForwardingDisk(Disk& inner) : inner_(inner) {}

  std::unique_ptr<DiskFile> open(const std::string& name, OpenMode mode) override {
    return inner_.open(name, mode);
  }
  std::string open_failure() const override { return inner_.open_failure(); }
  bool exists(const std::string& name) override { return inner_.exists(name); }
  bool remove(const std::string& name) override { return inner_.remove(name); }
  bool rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  bool sync_dir() override { return inner_.sync_dir(); }
  std::optional<FileIdentity> identity(const std::string& name) override {
    return inner_.identity(name);
  }
  bool copy_owner(const std::string& from, const std::string& to) override {
    return inner_.copy_owner(from, to);
  }

 protected:
  Disk& inner() { return inner_; }

 private:
  Disk& inner_;
};

}  // namespace datatrim
