// The game's files that one run holds open, by name. Each is opened once (the start-up opens
// the five that every run needs, a pass opens the bank's files at their first use), read
// through the run's cache, and held until the end of the run or until a pass lets it go to put
// a new file in its place. GameDb, MessageBase and the passes ask here for the file of a name;
// nothing else keeps a game file open from one step of the run to the next. It knows names and
// open files only, nothing of what the files hold.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/file.h"

namespace context {

enum class Caching { kOn, kOff };

class GameFiles {
 public:
  // The game files that a served command asks for, each with a fixed slot, so that the
  // command's lookup is an index rather than a search by name. Every other file is reached by
  // name only; both ways reach the same entry.
  enum Known : std::size_t { kData, kMessages, kAliens, kFerrengi, kNews, kLedger, kBank, kKnown };
  // The name of the known file k ("gxdata.dat" for kData).
  static const char* name_of(Known k);

  // Opens the files through fs, which must outlive this object.
  explicit GameFiles(storage::FileSystem& fs) : fs_(fs) {}
  // Closes whatever is still held, as close_all does.
  ~GameFiles() { close_all(); }
  GameFiles(const GameFiles&) = delete;
  GameFiles& operator=(const GameFiles&) = delete;

  // Whether the files are read through the run's cache (storage::CachedFile): always in a run;
  // a test turns it off to hold the cached path against the plain one. Set before the first
  // open.
  void set_caching(Caching caching) { caching_ = caching; }

  // Opens name for update as one of the files the whole run needs and holds it; nullptr when
  // it cannot be opened, and then why holds the open's status, when given. Such files are
  // closed last, in the order they were opened here.
  storage::File* open_for_run(const std::string& name, storage::Status* why = nullptr);
  // Takes the lock on the held file name with storage::lock_at_name, which may open the file
  // at the name anew (it is held in its place) or let it go (nothing is held then).
  storage::LockAtName lock(const std::string& name);

  // The held file name, or nullptr when none is held. Never opens anything.
  storage::File* file(const std::string& name) const;
  // The held known file k, or nullptr when none is held, as file(name_of(k)) gives it.
  storage::File* file(Known k) const {
    const Entry* held = known_[k];
    return held ? held->file.get() : nullptr;
  }
  // A source of the held file name for a reader that keeps it (GameDb, MessageBase): each
  // call gives the file held then, so that a file opened anew needs no telling.
  std::function<storage::File*()> source(const std::string& name);

  // The file name (opened for update at its first use) held until release or the end of the
  // run, so that every command that needs it finds it open, with what was read of it in
  // memory; nullptr when it cannot be opened (tried again at the next call), and then why holds
  // the open's status, when given.
  storage::File* hold(const std::string& name, storage::Status* why = nullptr);
  // The known file k held as hold(name_of(k), why) holds it.
  storage::File* hold(Known k, storage::Status* why = nullptr) {
    Entry* held = known_[k];
    if (held && held->file) return held->file.get();
    return hold(name_of(k), why);
  }
  // Closes the held file name, if held; a failure when the close failed. hold opens it anew
  // (the interest pass replaces galabank.dat).
  storage::Status release(const std::string& name);
  // Closes every held file: first those held at a pass's first use, by name, while the lock
  // is still on gxdata.dat; then those opened for the run, in their opening order. Returns
  // the names of those whose close failed (the run's file system reports each).
  std::vector<std::string> close_all();

  // Puts wrap(file) in the place of the held file name, for a test that watches or fails its
  // calls; nothing when name is not held.
  void wrap(
      const std::string& name,
      const std::function<std::unique_ptr<storage::File>(std::unique_ptr<storage::File>)>& wrap);

 private:
  struct Entry {
    std::unique_ptr<storage::File> file;  // nullptr while it is not open
    int for_run = -1;  // the place among the files opened for the run; -1 for a pass's file
  };
  // The entry of name, made empty when there is none. Entries stay when their file is let go,
  // so that a source can point at one.
  // A known file's entry gets its slot when it is made.
  Entry& entry(const std::string& name);
  // A file just opened, made ready for the run: wrapped in the cache unless caching is off.
  std::unique_ptr<storage::File> keep(std::unique_ptr<storage::File> file) const;
  // Opens name for update into held, made ready for the run; the open's status goes to why,
  // when given.
  void open_into(const std::string& name, Entry& held, storage::Status* why);

  storage::FileSystem& fs_;
  Caching caching_ = Caching::kOn;
  std::map<std::string, Entry> held_;
  // The entry of each known file once it is made (the map's entries never move), else nullptr.
  std::array<Entry*, kKnown> known_{};
  int opened_for_run_ = 0;
};

}  // namespace context
