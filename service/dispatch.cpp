// The serving of one message: the reply always takes the place of the command it answers, so
// that no command is served twice.
#include "service/dispatch.h"

#include "gamedb/echo.h"
#include "gamedb/format.h"
#include "gamedb/trader_table.h"

namespace service {

const char* Command::insult() { return pick_insult(ctx); }

namespace {

// The first code of table that the first two characters of command_text match, without
// regard to case; nothing when the text is shorter or matches none.
const CommandCode* find_code(std::span<const CommandCode> table, std::string_view command_text) {
  if (command_text.size() < 2) return nullptr;
  const char first = gamedb::capital(command_text[0]), second = gamedb::capital(command_text[1]);
  for (const CommandCode& c : table) {
    if (first == c.code[0] && second == c.code[1]) return &c;
  }
  return nullptr;
}

}  // namespace

Served serve_message(context::RunContext& ctx, const gamedb::MessageRecord& incoming,
                     std::uint64_t k, std::span<const CommandCode> table) {
  Command cmd(ctx, incoming.from());
  cmd.reply_to = incoming.from();
  // The sender's record, copied once into the command's copy (from the run's trader table
  // once a name search has read it, else from where it lies in the file).
  const bool sender_read = ctx.copy_trader(cmd.sender, cmd.sender_copy);
  // The command text where it lies in incoming, which outlives the handler.
  const std::string_view full_text = incoming.command_view();
  gamedb::echo_incoming(ctx.out, cmd.sender_copy.name_view(), full_text);

  // What the not-recognised reply quotes: the command word when a code matched, else the
  // whole text.
  std::string_view quoted = full_text;
  // The code counted in the run's account: none until one matches.
  std::string_view counted_code;
  // What the handler adds to the persona's planet is the persona's takings (a handler that
  // undoes a payment puts the copy back as it was).
  const gamedb::PlanetRecord persona_before = ctx.persona_planet;
  if (!sender_read) {
    // No command is carried out for a sender whose record could not be read (the failure is
    // reported): the handler would work with an empty record in its place.
    cmd.reply_text = gamedb::format(
        "~5I couldn't read your trader record, tell your sysop THAT, %s!", pick_insult(ctx));
  } else if (const CommandCode* code = find_code(table, full_text)) {
    Args words(full_text);  // cmd.args views full_text, which outlives the handler
    quoted = words.word_view().value_or(std::string_view());
    cmd.args = words;
    counted_code = code->code;
    code->handler(cmd);
    ctx.account.count_takings(persona_before, ctx.persona_planet);
    // A handler that ends the run leaves its message unanswered, to be served again.
    if (ctx.stop_run) return Served::kUnanswered;
  }

  gamedb::MessageRecord reply;
  reply.set_to(cmd.reply_to);
  reply.set_from(ctx.config.persona_trader);
  ctx.stamp_now(reply);
  if (cmd.reply_text.empty()) {
    cmd.reply_text = gamedb::format("What do you mean with `%s', %s!", std::string(quoted).c_str(),
                                    pick_insult(ctx));
  }
  reply.set_text(cmd.reply_text);
  ctx.messages.write_reply_in_place(k, reply);
  // The text as the record holds it (cut to 160 characters).
  gamedb::echo_reply(ctx.out, reply.to(), cmd.reply_text.view().substr(0, reply.bytes[0]));
  const bool done = cmd.outcome == Command::Outcome::kDone;
  ctx.account.count_command(counted_code, done);
  return done ? Served::kDone : Served::kRefused;
}

}  // namespace service
