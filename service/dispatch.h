// Serving one message to the persona: its command code looked up in a command table, the
// handler run, the reply written over the command.
#pragma once

#include <cstdint>
#include <span>

#include "context/context.h"
#include "gamedb/message_record.h"
#include "service/command.h"
#include "service/insult.h"

namespace service {

struct CommandCode {
  const char* code;
  Handler handler;
};

// What became of a served message.
enum class Served {
  kDone,        // the command was carried out and answered
  kRefused,     // answered with a refusal (or as not recognised)
  kUnanswered,  // its handler ended the run (ctx.stop_run) before a reply was written
};

// Serves message index k, just read into incoming: runs the handler of the first code of table
// that its command matches and writes the stamped reply over record k, echoing both on
// standard output. The program's table is the run's (run/command_table.h); tests give handlers of
// their own.
Served serve_message(context::RunContext& ctx, const gamedb::MessageRecord& incoming,
                     std::uint64_t k, std::span<const CommandCode> table);

}  // namespace service
