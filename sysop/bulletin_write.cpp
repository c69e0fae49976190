// Gathering a bulletin's facts from the game, and putting its two files in place.
#include "sysop/bulletin_write.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "bank/collection.h"
#include "bank/credits.h"
#include "bank/ledger.h"
#include "bank/ledger_walk.h"
#include "context/exit_status.h"
#include "context/reach.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/roster.h"
#include "storage/scratch_file.h"
#include "sysop/bulletin_render.h"
#include "sysop/read_only_run.h"

namespace sysop {

namespace {

// The words of a bulletin made without a file it could not reach.
std::string unreached(context::Unreached why, const char* name, const storage::Status& status) {
  if (why == context::Unreached::kNotRegular) {
    return std::string(name) + " is not a regular file; the bulletin is made without it.";
  }
  return std::string("cannot open ") + name + " for the bulletin" + storage::because(status) +
         "; the bulletin is made without it.";
}

// The file the game holds, or opened for reading (kept in opened); nullptr when it is not
// there (no report: a game without a bank has none) or cannot be opened (reported).
storage::File* reach(context::RunContext& ctx, const char* name,
                     std::unique_ptr<storage::File>& opened) {
  return context::reach_file(ctx, name, opened, unreached);
}

// The last bounty posted on each debtor in fedbount.dat, in whole credits, read a block of
// records at a time.
std::map<int, std::int64_t> posted_bounties(context::RunContext& ctx) {
  std::map<int, std::int64_t> bounties;
  std::unique_ptr<storage::File> opened;
  storage::File* file = reach(ctx, bank::kBountyFile, opened);
  if (!file) return bounties;
  constexpr std::size_t kBlockRecords = 4096;
  std::vector<char> block(kBlockRecords * bank::kBountySize);
  for (std::uint64_t at = 0;; at += block.size()) {
    const long got = file->read_at(at, block.data(), block.size());
    if (got < 0) {
      ctx.trouble.report(
          "cannot read fedbount.dat for the bulletin; its bounties are shown as the debt / 20.");
      break;
    }
    const std::size_t records = static_cast<std::size_t>(got) / bank::kBountySize;
    for (std::size_t k = 0; k < records; ++k) {
      bank::BountyRecord r;
      std::copy_n(block.data() + k * bank::kBountySize, bank::kBountySize, r.bytes.begin());
      if (r.first_flag() == 0 && r.debtor() == 0) continue;  // the file's first, empty record
      bounties[r.debtor()] = bank::whole_credits(r.reward());
    }
    if (static_cast<std::size_t>(got) < block.size()) break;
  }
  if (opened) (void)opened->close();  // read only: nothing of it can be lost at its close
  return bounties;
}

// The debtors under a bounty or facing fighters, the most owed first.
std::vector<WantedDebtor> wanted_debtors(context::RunContext& ctx) {
  std::vector<WantedDebtor> wanted;
  std::unique_ptr<storage::File> opened;
  storage::File* ledger = reach(ctx, bank::kLedgerFile, opened);
  if (!ledger) return wanted;
  const std::int16_t today = ctx.state.current_day();
  bank::walk_ledger(*ledger, ctx.trouble, [&](int k, const bank::LoanRecord& loan) {
    if (bank::loan_damage(k, loan) != bank::LoanDamage::kNone || loan.loan_day() == 0) return;
    const bank::DebtStage stage = bank::debt_stage(today, loan.loan_day());
    if (stage < bank::DebtStage::kBounty) return;
    WantedDebtor w;
    w.trader = k;
    w.owed = bank::whole_credits(loan.owed());
    w.stage = stage;
    wanted.push_back(w);
  });
  if (opened) (void)opened->close();  // read only: nothing of it can be lost at its close
  if (wanted.empty()) return wanted;
  const std::map<int, std::int64_t> bounties = posted_bounties(ctx);
  for (WantedDebtor& w : wanted) {
    if (std::optional<gamedb::TraderView> t = ctx.view_trader(w.trader)) {
      w.name = std::string(t->name_view());
    }
    const auto posted = bounties.find(w.trader);
    // Each bounty is posted at a twentieth of the debt of its night.
    w.bounty = posted != bounties.end() ? posted->second : w.owed / 20;
  }
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const WantedDebtor& a, const WantedDebtor& b) { return a.owed > b.owed; });
  return wanted;
}

// Counts the marked records 1 to 40 of a roster: the hands rented or hired.
template <class R>
std::optional<int> marked_in(context::RunContext& ctx, const char* name) {
  storage::File* file = ctx.game_files.file(name);
  if (!file) return std::nullopt;
  gamedb::Roster<R> roster(file, ctx.trouble);
  std::vector<R> records(40);
  const std::vector<bool> arrived = roster.read_each(1, records);
  int marked = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (arrived[i] && gamedb::is_marked(records[i])) ++marked;
  }
  return marked;
}

CollectionDays collection_days() {
  CollectionDays d;
  for (int day = 0; day < 1000; ++day) {
    const bank::DebtStage stage = bank::debt_stage(static_cast<std::int16_t>(day), 0);
    if (stage >= bank::DebtStage::kWarned && d.warned == 0) d.warned = day;
    if (stage >= bank::DebtStage::kBounty && d.bounty == 0) d.bounty = day;
    if (stage >= bank::DebtStage::kFighters && d.fighters == 0) d.fighters = day;
    if (stage >= bank::DebtStage::kRepossession && d.repossession == 0) {
      d.repossession = day;
      break;
    }
  }
  return d;
}

// The name of a bulletin's scratch file beside it.
std::string scratch_of(const std::string& name) { return name + ".new"; }

bool write_one(const BulletinPlace& place, const std::string& name, const std::string& bytes,
               storage::Trouble& trouble) {
  storage::FileSystem& fs = *place.fs;
  const std::string shown = gamedb::caret_notation(place.shown + name.substr(place.base.size()));
  // A link at the name is never followed, and never replaced either: it is somebody's.
  switch (fs.link_at(name)) {
    case storage::Link::kSymbolic:
      trouble.report("the bulletin " + shown +
                     " is a symbolic link: it is not followed, and the bulletin is not written.");
      return false;
    case storage::Link::kHard:
      trouble.report("the bulletin " + shown +
                     " has a second name (a hard link): it is left alone, and the bulletin is "
                     "not written.");
      return false;
    case storage::Link::kNone:
      break;
  }
  const bool there = fs.exists(name);
  if (there) {
    std::unique_ptr<storage::File> old;
    const storage::Status looked = fs.open(name, storage::OpenMode::kReadOwn, old);
    if (!old || !old->regular()) {
      trouble.report("the bulletin " + shown + " is not a regular file that can be read" +
                     storage::because(looked) +
                     "; it is left alone, and the bulletin is not "
                     "written.");
      return false;
    }
    (void)old->close();  // only looked at
  }
  const std::string scratch = scratch_of(name);
  // With no model named, a bulletin keeps the owner of the one it replaces; a first one
  // stays the user's who made it. Either way nobody but the owner may write it.
  storage::OwnerModel owner{place.owner_model, storage::Permissions::kOwn};
  if (owner.name.empty()) owner.name = there ? name : scratch;
  storage::ScratchFile file(fs, scratch, name, owner);
  if (storage::Status made = file.create(); !made.ok()) {
    trouble.report("cannot make " + shown + ".new for the bulletin" + storage::because(made) +
                   "; the bulletin " + shown + " is not written.");
    return false;
  }
  if (storage::Status wrote = file.file().write_at(0, bytes.data(), bytes.size()); !wrote.ok()) {
    trouble.report("cannot write the bulletin " + shown + storage::because(wrote) +
                   "; the old one is left as it was.");
    return false;
  }
  const storage::Replacement done = file.commit();
  switch (done.outcome) {
    case storage::Replaced::kDone:
      return true;
    case storage::Replaced::kNotDurable:
      trouble.report("the bulletin " + shown + " was written, but the folder could not be synced" +
                     storage::because(done.status) + "; a power cut may bring the old one back.");
      return false;
    default:
      trouble.report("cannot put the bulletin " + shown + " in place" +
                     storage::because(done.status) + "; the old one is left as it was.");
      return false;
  }
}

// The folder of path, and its file name without a .ans or .asc the sysop may have given.
struct SplitPath {
  std::string folder;
  std::string base;
};
std::optional<SplitPath> split_path(const std::string& path) {
  const std::filesystem::path p(path);
  std::string base = p.filename().string();
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  for (const char* ext : {".ans", ".asc"}) {
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ext) == 0) base.resize(base.size() - 4);
  }
  std::string folder = p.parent_path().string();
  if (folder.empty()) folder = ".";
  return SplitPath{folder, base};
}

struct Rendered {
  std::string ansi, ascii;
  std::size_t lines = 0;
};

Rendered render(context::RunContext& ctx, bool news_known) {
  const Bulletin bulletin = compose_bulletin(gather_bulletin_facts(ctx, news_known));
  return {render_ansi(bulletin, ctx.local_now()), render_ascii(bulletin), bulletin.lines.size()};
}

bool write_both(const BulletinPlace& place, const Rendered& r, storage::Trouble& trouble) {
  const bool ansi = write_one(place, ansi_name(place.base), r.ansi, trouble);
  const bool ascii = write_one(place, ascii_name(place.base), r.ascii, trouble);
  return ansi && ascii;
}

// Writes the bulletin at the sysop's path: a folder of the sysop's choosing, reached as the
// command line names it.
void write_at_path(context::RunContext& ctx, const std::string& path, const Rendered& r) {
  const std::optional<SplitPath> split = split_path(path);
  if (!split) {
    ctx.trouble.report("--bulletin " + gamedb::caret_notation(path) +
                       " names no file: give the bulletin's name in its folder, such as "
                       "/bbs/text/zormenth; no bulletin is written there.");
    return;
  }
  std::unique_ptr<storage::FileSystem> folder = storage::make_real_file_system(split->folder);
  const std::string shown = split->folder == "."
                                ? split->base
                                : (std::filesystem::path(split->folder) / split->base).string();
  write_both({folder.get(), split->base, shown, ""}, r, ctx.trouble);
}

}  // namespace

BulletinFacts gather_bulletin_facts(context::RunContext& ctx, bool news_known) {
  BulletinFacts f;
  if (ctx.persona_loaded) f.persona = ctx.persona.name();
  f.game_day = ctx.state.current_day();
  f.config = ctx.config;
  f.debt_limit = bank::kDebtLimit;
  f.days = collection_days();
  f.news_known = news_known;
  if (news_known) {
    f.names = ctx.account.names_given;
    f.rumour_sector = ctx.account.rumour_sector;
  }
  f.wanted = wanted_debtors(ctx);
  const std::optional<int> aliens = marked_in<gamedb::AlienRecord>(ctx, "aliens.dat");
  const std::optional<int> ferrengi = marked_in<gamedb::FerrengiRecord>(ctx, "ferrengi.dat");
  f.hands_known = aliens && ferrengi;
  f.aliens = aliens.value_or(0);
  f.ferrengi = ferrengi.value_or(0);
  return f;
}

bool write_bulletin(const BulletinPlace& place, const Bulletin& bulletin, const std::tm& made,
                    storage::Trouble& trouble) {
  return write_both(place, {render_ansi(bulletin, made), render_ascii(bulletin), 0}, trouble);
}

void bulletins_after_run(context::RunContext& ctx, const std::string& path, bool changed,
                         bool dry_run) {
  const std::string& name = ctx.config.bulletin_name;
  const bool in_game = changed && !name.empty();
  if (!in_game && path.empty()) return;
  const Rendered r = render(ctx, true);
  if (dry_run) {
    auto say = [&](const std::string& base) {
      ctx.err << "orvantis: dry run: the bulletins " << gamedb::caret_notation(ansi_name(base))
              << " and " << gamedb::caret_notation(ascii_name(base)) << " (" << r.lines
              << " lines) would be written; none is.\n";
    };
    if (in_game) say(name);
    if (!path.empty()) say(path);
    return;
  }
  if (in_game) write_both({&ctx.files, name, name, "gxdata.dat"}, r, ctx.trouble);
  if (!path.empty()) write_at_path(ctx, path, r);
}

int bulletin_main(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                  const std::string& path, const std::string& dir_shown,
                  const std::function<void(context::RunContext&)>& prepare) {
  // The game is read through an overlay, so that nothing of it can change; the bulletins are
  // written beside it, in the real directory.
  return read_only_run({fs, out, err, dir_shown, {}, prepare}, [&](context::RunContext& ctx) {
    const Rendered r = render(ctx, false);
    if (!ctx.config.bulletin_name.empty()) {
      const std::string& name = ctx.config.bulletin_name;
      write_both({&fs, name, name, "gxdata.dat"}, r, ctx.trouble);
    }
    write_at_path(ctx, path, r);
    return context::kExitClean;
  });
}

void check_bulletin(context::RunContext& ctx) {
  const std::string& name = ctx.config.bulletin_name;
  if (name.empty()) return;
  for (const std::string& file : {ansi_name(name), ascii_name(name)}) {
    const std::string shown = gamedb::caret_notation(file);
    const storage::Link link = ctx.fs.link_at(file);
    if (link == storage::Link::kSymbolic) {
      ctx.err << "orvantis: the bulletin " << shown
              << " is a symbolic link: a run does not follow it and does not write the "
                 "bulletin.\n";
    } else if (link == storage::Link::kHard) {
      ctx.err << "orvantis: the bulletin " << shown
              << " has a second name (a hard link): a run leaves it alone and does not write "
                 "the bulletin.\n";
    } else if (ctx.fs.exists(file)) {
      std::unique_ptr<storage::File> old = ctx.fs.open(file, storage::OpenMode::kReadOwn);
      if (!old || !old->regular()) {
        ctx.err << "orvantis: the bulletin " << shown
                << " is not a regular file that can be read: a run leaves it alone and does "
                   "not write the bulletin.\n";
      } else {
        (void)old->close();  // only looked at
      }
    }
  }
}

}  // namespace sysop
