// The paid naming services. Each handler reads its four arguments, runs its tests in a fixed
// order (the first that fails is the reply, and nothing is written), takes the payment, and
// only then writes the records it changes.
#include "service/naming.h"

#include <array>
#include <optional>
#include <string>

#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "service/payment.h"

namespace service {

using gamedb::PlanetRecord;

namespace {

constexpr const char* kPortSecondText = " - Orvantis - ";

// The price of each service, a key of orvantis.cfg.
enum class Service { kPort, kNebula, kPlanet };

std::int32_t price_of(const context::Config& config, Service service) {
  switch (service) {
    case Service::kPort:
      return config.port_name_price;
    case Service::kNebula:
      return config.sector_name_price;
    case Service::kPlanet:
      return config.planet_name_price;
  }
  return 0;
}

// The arguments shared by the three commands: paying planet, currency, the sector or planet
// to name, and the new name (nothing when the message ends before it). The name is stored
// without its control characters, which would reach every caller who sees it; a name made of
// nothing else is no name.
struct NamingArgs {
  std::int16_t paying = 0;
  std::optional<Currency> currency;
  std::int16_t target = 0;
  // The name given with its control characters left out, at most 79 characters; empty when
  // the command gave none or only control characters.
  std::array<char, Args::kNameMax> name_chars;
  std::size_t name_size = 0;
  std::string_view name() const { return {name_chars.data(), name_size}; }
};

enum class NameKind { kWord, kRestOfLine };

NamingArgs read_args(Args& args, NameKind kind) {
  NamingArgs a;
  a.paying = args.number16();
  a.currency = args.currency();
  a.target = args.number16();
  // Copied out of the text once, the control characters left behind (as
  // without_control_characters would leave them out).
  const std::optional<std::string_view> given =
      kind == NameKind::kWord ? args.name_word_view() : args.name_rest_view();
  if (given) {
    for (const char c : *given) {
      a.name_chars[a.name_size] = c;
      a.name_size += gamedb::is_control_character(c) ? 0u : 1u;
    }
  }
  return a;
}

// A payment taken in memory, and how to give it back when the service cannot be finished:
// the persona's planet loses its gain, and the paying planet gets its old record again if it
// was already written.
class Charge {
 public:
  Charge(Command& cmd, std::int16_t paying, const PlanetRecord& before)
      : cmd_(cmd),
        paying_(paying),
        paying_before_(before),
        persona_before_(cmd.ctx.persona_planet) {}

  // Takes the price of service from charged; false when it was not paid (the payment's
  // text is then the reply).
  bool take(PlanetRecord& charged, Service service, Currency currency) {
    return take_payment(cmd_.ctx, paying_, charged, price_of(cmd_.ctx.config, service), currency,
                        cmd_.reply_text);
  }

  // Writes the charged planet; false (after undoing the payment) when the write fails.
  bool write(const PlanetRecord& charged) {
    written_ = cmd_.ctx.store_planet(paying_, charged);
    if (!written_) fail();
    return written_;
  }

  // Gives the payment back and replaces the reply with the failure text.
  void fail() {
    if (written_) cmd_.ctx.store_planet(paying_, paying_before_);
    cmd_.ctx.persona_planet = persona_before_;
    cmd_.reply_text = "~5Something went wrong, your order was not carried out.";
  }

 private:
  Command& cmd_;
  std::int16_t paying_;
  PlanetRecord paying_before_;
  PlanetRecord persona_before_;
  bool written_ = false;
};

}  // namespace

void handle_po(Command& cmd) {
  NamingArgs a = read_args(cmd.args, NameKind::kWord);
  if (a.name_size == 0) return;  // no name: not recognised, nothing charged
  if (!a.currency) return refuse_currency(cmd);

  std::optional<PlanetRecord> charged = load_paying_planet(cmd, a.paying);
  if (!charged) return;

  const std::int16_t sector_number = a.target;
  std::optional<gamedb::SectorRecord> sector = cmd.ctx.load_sector(sector_number);
  std::optional<gamedb::PortRecord> port;
  if (sector && sector->port() != 0) port = cmd.ctx.load_port(sector->port());
  if (!port) {
    cmd.reply_text =
        gamedb::format("~5Sector %d does not have a port, %s!", sector_number, cmd.insult());
    return;
  }

  Charge charge(cmd, a.paying, *charged);
  if (!charge.take(*charged, Service::kPort, *a.currency)) return;

  const gamedb::PortRecord port_before = *port;
  port->set_name(a.name());
  port->set_text2(kPortSecondText);
  if (!cmd.ctx.store_port(sector->port(), *port)) return charge.fail();
  if (!charge.write(*charged)) {
    cmd.ctx.store_port(sector->port(), port_before);
    return;
  }
  cmd.ctx.account.names_given.add(context::NameGiven::Kind::kPort, sector_number,
                                  port->name_view());
  cmd.done();
}

void handle_ne(Command& cmd) {
  NamingArgs a = read_args(cmd.args, NameKind::kRestOfLine);
  if (a.name_size == 0) return;  // no name: not recognised, nothing charged

  // Sectors 1 to 10, the two sectors the game keeps, and numbers outside the table.
  const std::int16_t sector_number = a.target;
  if (sector_number < 11 || sector_number > gamedb::kSectorCount ||
      sector_number == cmd.ctx.header.off_limits_sector() ||
      sector_number == cmd.ctx.header.no_rename_sector()) {
    cmd.reply_text = gamedb::format("~5I won't rename sector %d, %s!", sector_number, cmd.insult());
    return;
  }
  if (!a.currency) return refuse_currency(cmd);

  std::optional<PlanetRecord> charged = load_paying_planet(cmd, a.paying);
  if (!charged) return;

  Charge charge(cmd, a.paying, *charged);
  if (!charge.take(*charged, Service::kNebula, *a.currency)) return;
  if (!charge.write(*charged)) return;

  std::optional<gamedb::SectorRecord> sector = cmd.ctx.load_sector(sector_number);
  if (!sector) return charge.fail();
  sector->set_name(a.name());
  if (!cmd.ctx.store_sector(sector_number, *sector)) return charge.fail();
  cmd.ctx.account.names_given.add(context::NameGiven::Kind::kSector, sector_number,
                                  sector->name_view());
  cmd.done();
}

void handle_pl(Command& cmd) {
  NamingArgs a = read_args(cmd.args, NameKind::kWord);
  if (a.name_size == 0) return;  // no name: not recognised, nothing charged
  if (!a.currency) return refuse_currency(cmd);

  const std::int16_t target_number = a.target;
  if (const std::optional<gamedb::PlanetView> target = cmd.ctx.view_planet(target_number);
      !target || target->sector() == 0) {
    cmd.reply_text = gamedb::format("~5Planet %d does not exist, %s!", target_number, cmd.insult());
    return;
  }

  std::optional<PlanetRecord> charged = load_paying_planet(cmd, a.paying);
  if (!charged) return;

  Charge charge(cmd, a.paying, *charged);
  if (!charge.take(*charged, Service::kPlanet, *a.currency)) return;
  if (target_number == a.paying) {
    // The planet pays for its own name: the payment and the name reach it in one write.
    charged->set_name(a.name());
    if (charge.write(*charged)) {
      cmd.ctx.account.names_given.add(context::NameGiven::Kind::kPlanet, target_number,
                                      charged->name_view());
      cmd.done();
    }
    return;
  }
  if (!charge.write(*charged)) return;

  std::optional<PlanetRecord> target = cmd.ctx.load_planet(target_number);
  if (!target) return charge.fail();
  target->set_name(a.name());
  if (!cmd.ctx.store_planet(target_number, *target)) return charge.fail();
  cmd.ctx.account.names_given.add(context::NameGiven::Kind::kPlanet, target_number,
                                  target->name_view());
  cmd.done();
}

}  // namespace service
