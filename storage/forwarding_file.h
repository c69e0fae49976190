// Bases for wrappers of the file layer: every call goes to the wrapped file or file system
// unchanged, so that a wrapper (a fault injector, a journal, a watch, a cache) overrides only
// the calls it changes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "storage/file.h"

namespace storage {

// A File that hands every call to the file it owns, but view: a wrapper (a fault injector, a
// watch, the transaction layer) changes or counts what reads give, and a view handed on to
// the file below would pass it by; so a wrapper's view is empty, and the caller reads
// through it. A wrapper whose reads are the inner file's own may forward view itself.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    return inner_->read_at(offset, buf, n);
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    return inner_->write_at(offset, buf, n);
  }
  std::optional<std::uint64_t> size() override { return inner_->size(); }
  Status truncate(std::uint64_t length) override { return inner_->truncate(length); }
  Status sync() override { return inner_->sync(); }
  bool try_lock() override { return inner_->try_lock(); }
  std::optional<FileIdentity> identity() override { return inner_->identity(); }
  bool regular() override { return inner_->regular(); }
  Status close() override { return inner_->close(); }

 protected:
  File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

// A FileSystem that hands every call to another, which must outlive it. open returns the
// inner file system's file as it is; a wrapper that wraps the files too overrides open.
// replace is made of the calls above, so a wrapper sees each of its steps.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    return inner_.open(name, mode, file);
  }
  Status remove(const std::string& name) override { return inner_.remove(name); }
  Status rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  bool exists(const std::string& name) override { return inner_.exists(name); }
  Status sync_dir() override { return inner_.sync_dir(); }
  std::optional<FileIdentity> identity(const std::string& name) override {
    return inner_.identity(name);
  }
  Link link_at(const std::string& name) override { return inner_.link_at(name); }
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override {
    return inner_.copy_owner(from, to, permissions);
  }
  FolderMade make_dir(const std::string& name, const std::string& like) override {
    return inner_.make_dir(name, like);
  }
  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    return inner_.list_dir(name);
  }
  bool remove_dir(const std::string& name) override { return inner_.remove_dir(name); }
  bool sync_folder(const std::string& name) override { return inner_.sync_folder(name); }
  Status remove_folder(const std::string& name) override { return inner_.remove_folder(name); }
  std::optional<std::uint64_t> free_space(const std::string& name) override {
    return inner_.free_space(name);
  }
  bool owned_alone(const std::string& name, const std::string& like) override {
    return inner_.owned_alone(name, like);
  }
  CopyMade copy_file(const std::string& from, const std::string& to) override {
    return inner_.copy_file(from, to);
  }

 protected:
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace storage
