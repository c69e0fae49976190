// Writing the callers' bulletins: the facts gathered from the game as a run leaves it, and
// NAME.ans and NAME.asc put in place whole (each a scratch file renamed over the old one),
// never through a link at the name, owned like the game's files but writable by nobody but
// their owner. The bulletin that orvantis.cfg names lies in the game directory; the one that
// --bulletin PATH names is wherever the sysop says.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <string>

#include "context/context.h"
#include "storage/file.h"
#include "sysop/bulletin_text.h"

namespace sysop {

// What a started run's context tells a bulletin (its files still held, its work done). With
// news_known, tonight's names and rumour are those of the run's account; without, no run
// happened and there is no news to tell. Reads of the ledger, the bounties and the rosters
// that fail are reported on ctx.trouble; the bulletin is made of what could be read.
BulletinFacts gather_bulletin_facts(context::RunContext& ctx, bool news_known);

// The bulletin's files for base: base + ".ans" and base + ".asc".
inline std::string ansi_name(const std::string& base) { return base + ".ans"; }
inline std::string ascii_name(const std::string& base) { return base + ".asc"; }

// Where a bulletin goes: the file system that holds it, the name of its files there without
// their extension, how the sysop's messages name it, and the file of the same file system
// whose owner and group it takes (empty: the bulletin it replaces, or, for a first one, the
// user who runs Orvantis); its mode is the model's without write for the group and others.
struct BulletinPlace {
  storage::FileSystem* fs = nullptr;
  std::string base;
  std::string shown;
  std::string owner_model;
};

// Writes both files of the rendered bulletin at place: each a scratch file beside it
// (NAME.ans.new), written, synced and renamed over it. A symbolic link or a second name at a
// bulletin's name, or anything but a regular file there, is left alone and that file is not
// written. True when both were put in place; each failure is reported on trouble, and a
// scratch file left is removed.
bool write_bulletin(const BulletinPlace& place, const Bulletin& bulletin, const std::tm& made,
                    storage::Trouble& trouble);

// The bulletins after a run that ran (ctx after its work, still holding the lock): the one
// orvantis.cfg names, when the run changed the game, in the game directory (owned like
// gxdata.dat), and the one at path (the sysop's --bulletin PATH; empty: none). With dry_run
// nothing is written: a line on ctx.err says what would be.
void bulletins_after_run(context::RunContext& ctx, const std::string& path, bool changed,
                         bool dry_run);

// orvantis --bulletin PATH alone: the game's files read as --status reads them, under the
// lock, and the bulletins written (at path, and the one orvantis.cfg names), with no news, as
// no run happened. Returns the exit status (context/exit_status.h): clean when every bulletin
// was written, trouble when something failed or was damaged (said on err), refused when a run
// would be refused at the start, try later while another run holds the lock (nothing written
// in either).
int bulletin_main(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                  const std::string& path, const std::string& dir_shown,
                  const std::function<void(context::RunContext&)>& prepare);

// A line on ctx.err for each bulletin a run could not write as orvantis.cfg asks, for --check:
// a link, a folder or another file that is no regular file at the name. Nothing when all is well.
void check_bulletin(context::RunContext& ctx);

}  // namespace sysop
