// The account's note: its bytes against bytes written out here by hand, what its decoder
// refuses, and how the run that recovers a journal takes it up.
#include "context/account_note.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace context {
namespace {

constexpr std::size_t kFigures = 52;
constexpr std::size_t kNoteSize = 8 + 8 * kFigures;

// Puts bytes at offset at of note.
void put(std::string& note, std::size_t at, std::string_view bytes) {
  note.replace(at, bytes.size(), bytes);
}

// The offset of the value of figure i (the place in RunAccount::figures()).
constexpr std::size_t value_at(std::size_t i) { return 8 + 8 * i; }

// A note of 52 zero figures with the header of version 1 and no flag.
std::string zero_note() {
  std::string note(kNoteSize, '\0');
  put(note, 0, std::string_view("\x4f\x56\x4e\x41\x01\x00\x34\x00", 8));
  return note;
}

// The note of a night by hand: PL 2 done, 1 maintenance pass, 100 credits lost, the planet in
// sector 513 after it, and one run recovered before.
std::string busy_note() {
  std::string note = zero_note();
  put(note, value_at(0), std::string_view("\x02\0\0\0\0\0\0\0", 8));     // commands_done
  put(note, value_at(6), std::string_view("\x02\0\0\0\0\0\0\0", 8));     // pl_done
  put(note, value_at(22), std::string_view("\x01\0\0\0\0\0\0\0", 8));    // maintenance_passes
  put(note, value_at(23), "\x9c\xff\xff\xff\xff\xff\xff\xff");           // credits_taken -100
  put(note, value_at(50), std::string_view("\x01\x02\0\0\0\0\0\0", 8));  // sector after 513
  put(note, value_at(51), std::string_view("\x01\0\0\0\0\0\0\0", 8));    // recovered_runs
  return note;
}

RunAccount busy_account() {
  RunAccount a;
  a.commands[2].done = 2;  // PL
  a.maintenance_passes = 1;
  a.credits_taken = -100;
  a.planet_sector_after = 513;
  a.recovered.runs = 1;
  return a;
}

TEST(AccountNote, IsTheHeaderThenEveryFigureAsEightBytesLittleEndian) {
  ASSERT_EQ(RunAccount().figures().size(), kFigures);
  EXPECT_EQ(encode_account_note(RunAccount(), false), zero_note());
  EXPECT_EQ(encode_account_note(busy_account(), false), busy_note());
  std::string in_history = busy_note();
  in_history[5] = '\x01';
  EXPECT_EQ(encode_account_note(busy_account(), true), in_history);
  // The figures a note does not hold: what the run knows of its recovered part.
  RunAccount known = busy_account();
  known.recovered.done = 2;
  known.recovered.maintenance_passes = 1;
  EXPECT_EQ(encode_account_note(known, false), busy_note());
}

TEST(AccountNote, BytesWrittenByHandDecodeToTheirAccount) {
  const std::optional<AccountNote> note = decode_account_note(busy_note());
  ASSERT_TRUE(note.has_value());
  EXPECT_FALSE(note->in_history);
  EXPECT_EQ(note->account.figures(), busy_account().figures());
  EXPECT_EQ(note->account.commands[2].done, 2);
  EXPECT_EQ(note->account.credits_taken, -100);
  EXPECT_EQ(note->account.planet_sector_after, 513);
  EXPECT_EQ(note->account.recovered.runs, 1);

  std::string flagged = busy_note();
  flagged[5] = '\x01';
  const std::optional<AccountNote> in_history = decode_account_note(flagged);
  ASSERT_TRUE(in_history.has_value());
  EXPECT_TRUE(in_history->in_history);

  // The largest values a figure can hold come back as they were.
  std::string big = zero_note();
  put(big, value_at(0), std::string_view("\xff\xff\xff\x7f\0\0\0\0", 8));  // commands_done
  put(big, value_at(2), std::string_view("\xff\xff\xff\x7f\0\0\0\0", 8));  // po_done
  put(big, value_at(34), "\xff\xff\xff\xff\xff\xff\xff\x7f");              // credits_lent
  const std::optional<AccountNote> most = decode_account_note(big);
  ASSERT_TRUE(most.has_value());
  EXPECT_EQ(most->account.commands[0].done, INT_MAX);
  EXPECT_EQ(most->account.credits_lent, INT64_MAX);
}

TEST(AccountNote, AnythingButANoteOfThisVersionIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"nothing", ""},
      {"the header cut short", zero_note().substr(0, 7)},
      {"the header alone", zero_note().substr(0, 8)},
      {"the last value cut short", busy_note().substr(0, kNoteSize - 1)},
      {"a byte after the last value", busy_note() + '\0'},
  };
  auto changed = [](const char* what, std::size_t at, std::string_view bytes) {
    std::string note = busy_note();
    put(note, at, bytes);
    return Case{what, note};
  };
  cases.push_back(changed("another magic", 0, "OVNB"));
  cases.push_back(changed("version 0", 4, std::string_view("\x00", 1)));
  cases.push_back(changed("version 2", 4, "\x02"));
  cases.push_back(changed("an unknown flag", 5, "\x02"));
  cases.push_back(changed("the flags all set", 5, "\xff"));
  // A count of 51 or 53 with the bytes to match it: the figures of another version.
  std::string fewer = busy_note().substr(0, kNoteSize - 8);
  fewer[6] = '\x33';
  cases.push_back({"51 figures", fewer});
  std::string more = busy_note() + std::string(8, '\0');
  more[6] = '\x35';
  cases.push_back({"53 figures", more});
  cases.push_back(changed("a count of 256 more", 7, "\x01"));
  // pl_done -1, with the total to match it.
  std::string below = busy_note();
  put(below, value_at(0), std::string_view("\0\0\0\0\0\0\0\0", 8));
  put(below, value_at(6), "\xff\xff\xff\xff\xff\xff\xff\xff");
  put(below, value_at(7), std::string_view("\x01\0\0\0\0\0\0\0", 8));
  put(below, value_at(1), std::string_view("\x01\0\0\0\0\0\0\0", 8));
  cases.push_back({"a count below 0", below});
  std::string past_int = zero_note();
  put(past_int, value_at(0), std::string_view("\0\0\0\x80\0\0\0\0", 8));
  put(past_int, value_at(2), std::string_view("\0\0\0\x80\0\0\0\0", 8));
  cases.push_back({"a count past an int", past_int});
  cases.push_back(changed("a total not the sum of its codes", value_at(0), "\x03"));
  cases.push_back(changed("the refused total without refusals", value_at(1), "\x01"));
  std::string sum_past_int = zero_note();
  put(sum_past_int, value_at(0), std::string_view("\xfe\xff\xff\xff\x01\0\0\0", 8));
  put(sum_past_int, value_at(2), std::string_view("\xff\xff\xff\x7f\0\0\0\0", 8));
  put(sum_past_int, value_at(4), std::string_view("\xff\xff\xff\x7f\0\0\0\0", 8));
  cases.push_back({"commands in all past an int", sum_past_int});
  cases.push_back(changed("a sector below 0", value_at(49), "\xff\xff\xff\xff\xff\xff\xff\xff"));
  cases.push_back(changed("maintenance passes past an int", value_at(22),
                          std::string_view("\0\0\0\0\x01\0\0\0", 8)));

  for (const Case& c : cases) {
    EXPECT_FALSE(decode_account_note(c.bytes).has_value()) << c.what;
    RunAccount untouched = busy_account();
    EXPECT_EQ(take_recovered_note(untouched, c.bytes),
              c.bytes.empty() ? NoteTaken::kNone : NoteTaken::kUnreadable)
        << c.what;
    EXPECT_EQ(untouched.figures(), busy_account().figures()) << c.what;
  }
}

TEST(AccountNote, TheRecoveringRunStartsFromTheNoteAndCountsItsPartAsRecovered) {
  struct Case {
    const char* what;
    std::string note;
    NoteTaken taken;
    RunAccount::Recovered recovered;  // of the account after it
    int pl_done;
  };
  std::string first_crash = busy_note();
  put(first_crash, value_at(51), std::string_view("\0", 1));  // no run recovered before it
  std::string in_history = busy_note();
  in_history[5] = '\x01';
  std::string endless = busy_note();
  put(endless, value_at(51), std::string_view("\xff\xff\xff\x7f", 4));
  const Case cases[] = {
      {"no note: a transaction that carries none", "", NoteTaken::kNone, {}, 0},
      {"a crashed run's note", first_crash, NoteTaken::kTaken, {1, 2, 0, 1}, 2},
      // The run that crashed had itself recovered one: both are recovered now, and all of
      // the note's commands are theirs.
      {"the note of a recovering run that crashed too",
       busy_note(),
       NoteTaken::kTaken,
       {2, 2, 0, 1},
       2},
      {"a note whose history line is written", in_history, NoteTaken::kInHistory, {}, 0},
      {"recovered runs at their limit", endless, NoteTaken::kUnreadable, {}, 0},
  };
  for (const Case& c : cases) {
    RunAccount a;
    EXPECT_EQ(take_recovered_note(a, c.note), c.taken) << c.what;
    EXPECT_EQ(a.recovered.runs, c.recovered.runs) << c.what;
    EXPECT_EQ(a.recovered.done, c.recovered.done) << c.what;
    EXPECT_EQ(a.recovered.refused, c.recovered.refused) << c.what;
    EXPECT_EQ(a.recovered.maintenance_passes, c.recovered.maintenance_passes) << c.what;
    EXPECT_EQ(a.commands[2].done, c.pl_done) << c.what;
    if (c.taken == NoteTaken::kTaken) {
      EXPECT_EQ(a.credits_taken, -100) << c.what;
      EXPECT_EQ(a.planet_sector_after, 513) << c.what;
    }
  }
}

}  // namespace
}  // namespace context
