// Serving one message to the persona: the command table, the reply, the insults.
#pragma once

#include <cstdint>
#include <span>

#include "driver/context.h"
#include "gamedb/message.h"
#include "service/command.h"

namespace service {

struct CommandCode {
  const char* code;
  Handler handler;
};
extern const CommandCode command_codes[9];
extern const char* const insult_words[12];

// One of the insult words: the entry at a draw modulo the insult count.
const char* pick_insult(driver::RunContext& ctx);

// Serves message index k, just read into incoming: runs its command and writes the stamped
// reply over record k, echoing both on standard output.
void serve_message(driver::RunContext& ctx, const gamedb::MessageRecord& incoming, std::uint64_t k);

// serve_message with another command table in place of command_codes (tests give handlers
// of their own).
void serve_message_with(driver::RunContext& ctx, const gamedb::MessageRecord& incoming,
                        std::uint64_t k, std::span<const CommandCode> table);

}  // namespace service
