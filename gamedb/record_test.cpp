// Field offsets of the game records, checked against bytes placed by hand.
#include "gamedb/record.h"

#include <gtest/gtest.h>

#include "gamedb/game_db.h"

namespace gamedb {
namespace {

// Checks record layouts in memory from the byte side: raw bytes go in and accessors read them, or
// setters run and the bytes are inspected. Numbering comes first: one function per kind turns a
// number within that kind into a record number, and gives an empty result outside its range. The
// tables adjoin without gaps: traders end at 151, sectors fill 152 to 1151, ports 1152 to 1551 and
// planets 1552 to 1701. The last two tests cover the text slots, whose zero byte must stay inside
// its own slot.
TEST(RecordNumbering, MapsEachKindIntoItsTableOnly) {
  EXPECT_EQ(trader_record(2), 2);
  EXPECT_EQ(trader_record(151), 151);
  EXPECT_FALSE(trader_record(1));
  EXPECT_FALSE(trader_record(152));
  EXPECT_EQ(sector_record(1), 152);
  EXPECT_EQ(sector_record(1000), 1151);
  EXPECT_FALSE(sector_record(0));
  EXPECT_FALSE(sector_record(1001));
  EXPECT_EQ(port_record(1), 1152);
  EXPECT_EQ(port_record(400), 1551);
  EXPECT_FALSE(port_record(401));
  EXPECT_EQ(planet_record(1), 1552);
  EXPECT_EQ(planet_record(150), 1701);
  EXPECT_FALSE(planet_record(151));
  EXPECT_FALSE(planet_record(-1));
}

TEST(RecordLayout, PlanetFieldsSitAtTheirOffsets) {
  PlanetRecord p;
  // Little-endian values placed by hand: 0x0102 at each field's offset, distinct per field.
  const std::pair<std::size_t, std::int16_t (PlanetRecord::*)() const> fields[] = {
      {86, &PlanetRecord::colonists_fuel},
      {88, &PlanetRecord::colonists_organics},
      {90, &PlanetRecord::colonists_equipment},
      {92, &PlanetRecord::fuel_ore},
      {94, &PlanetRecord::organics},
      {96, &PlanetRecord::equipment},
      {108, &PlanetRecord::fighters},
      {110, &PlanetRecord::level},
      {112, &PlanetRecord::sector},
      {116, &PlanetRecord::owner},
      {118, &PlanetRecord::shields}};
  for (auto [off, get] : fields) {
    // Starting over from a fresh record drops the pattern of the field before, so a getter that
    // reads a neighbour's offset cannot pass on leftovers.
    p = PlanetRecord();
    p.bytes[off] = 0x34;
    // The high byte has its top bit set, so 0x8234 reads as -32204 and the getter's sign is tested
    // along with the byte order.
    p.bytes[off + 1] = 0x82;
    EXPECT_EQ((p.*get)(), static_cast<std::int16_t>(0x8234)) << "offset " << off;
  }
  p = PlanetRecord();
  p.set_owner(-2);
  EXPECT_EQ(p.bytes[116], 0xfe);
  EXPECT_EQ(p.bytes[117], 0xff);
  // credits: 1 000 000 is 94 00 00 00 24 74 at offset 120.
  p.set_credits(1000000);
  // As a six-byte Pascal real, 0x94 less the bias 129 gives the exponent 19, and 0x7424 is the
  // fraction: 524288 + 29732 * 16 = 1 000 000.
  const std::uint8_t million[] = {0x94, 0x00, 0x00, 0x00, 0x24, 0x74};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p.bytes[120 + i], million[i]);
}

TEST(RecordLayout, SectorHeaderStateAndTraderFields) {
  SectorRecord s;
  s.bytes[84] = 12;  // warp 0
  s.bytes[86] = 0x01;
  s.bytes[87] = 0x02;  // warp 1 = 513
  s.bytes[96] = 7;
  s.bytes[104] = 50;
  s.bytes[106] = 0xff;
  s.bytes[107] = 0xff;
  s.bytes[110] = 0xfe;
  s.bytes[111] = 0xff;
  s.bytes[118] = 2;
  EXPECT_EQ(s.warp(0), 12);
  EXPECT_EQ(s.warp(1), 513);
  EXPECT_EQ(s.warp_count(), 2);
  EXPECT_EQ(s.port(), 7);
  EXPECT_EQ(s.fighters(), 50);
  EXPECT_EQ(s.fighter_owner(), -1);
  EXPECT_EQ(s.fighter_team(), -2);
  EXPECT_EQ(s.fighter_mode(), 2);
  for (int i = 0; i < 6; ++i) s.set_warp(i, static_cast<std::int16_t>(i + 20));
  EXPECT_EQ(s.warp_count(), 6);
  // Warp 5 lies at 84 + 2 * 5 = 94 and was given 5 + 20 = 25.
  EXPECT_EQ(s.bytes[94], 25);

  HeaderRecord h;
  h.bytes[88] = 44;
  h.bytes[90] = 55;
  EXPECT_EQ(h.no_rename_sector(), 44);
  EXPECT_EQ(h.off_limits_sector(), 55);
  StateRecord st;
  st.bytes[82] = 0x10;
  st.bytes[83] = 0x01;
  st.bytes[104] = 0x2c;
  st.bytes[105] = 0x01;
  EXPECT_EQ(st.last_rumour_sector(), 272);
  EXPECT_EQ(st.current_day(), 300);
  TraderRecord t;
  t.bytes[84] = 9;
  t.bytes[92] = 0xdc;
  t.bytes[93] = 0x05;
  EXPECT_EQ(t.last_day(), 9);
  EXPECT_EQ(t.location(), 1500);
}

TEST(RecordLayout, TextSlotsAreLengthPrefixedAndZeroTerminated) {
  GameRecord r;
  // The filler is neither zero nor a character used below, so bytes a setter leaves alone can be
  // told from those it writes.
  r.bytes.fill(0xaa);
  r.set_name("Haven");
  r.set_text2(" - Orvantis - ");
  EXPECT_EQ(r.bytes[0], 5);
  EXPECT_EQ(std::string(r.bytes.begin() + 1, r.bytes.begin() + 6), "Haven");
  EXPECT_EQ(r.bytes[6], 0);
  EXPECT_EQ(r.bytes[7], 0xaa);  // the rest of the slot keeps its bytes
  EXPECT_EQ(r.bytes[42], 14);
  // The zero follows the 14 characters of slot 2: 42 + 1 + 14 = 57.
  EXPECT_EQ(r.bytes[57], 0);
  r.set_name(std::string(50, 'x'));  // cut to 40, the zero at byte 41, slot 2 untouched
  EXPECT_EQ(r.bytes[0], 40);
  EXPECT_EQ(r.bytes[41], 0);
  EXPECT_EQ(r.bytes[42], 14);
}

TEST(RecordLayout, TerminationFollowsTheLengthBytesAndSparesDamagedOnes) {
  GameRecord r;
  r.bytes.fill(0x55);
  r.bytes[0] = 5;
  // An empty text still gets its zero byte, directly after the length byte, at 43.
  r.bytes[42] = 0;
  terminate_texts(r);
  EXPECT_EQ(r.bytes[6], 0);
  EXPECT_EQ(r.bytes[43], 0);
  EXPECT_EQ(r.bytes[5], 0x55);

  r.bytes.fill(0x55);
  // The longest length that leaves room for the zero: it lands on 41, the last byte before slot 2.
  r.bytes[0] = 40;
  r.bytes[42] = 200;  // outside the format: left alone
  terminate_texts(r);
  EXPECT_EQ(r.bytes[41], 0);
  EXPECT_EQ(r.bytes[42], 200);
  for (std::size_t i = 43; i < kRecordSize; ++i) EXPECT_EQ(r.bytes[i], 0x55) << i;
  // Reading clips a length that exceeds the slot, so 200 yields 41 characters.
  EXPECT_EQ(r.text2().size(), 41u);
}

}  // namespace
}  // namespace gamedb
