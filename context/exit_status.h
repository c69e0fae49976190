// The exit statuses of Orvantis, which a scheduler reads to tell a retry from a fault.
#pragma once

namespace context {

enum ExitStatus : int {
  kExitClean = 0,      // a complete clean run
  kExitTrouble = 1,    // the run did its work, but something failed or was damaged (reported)
  kExitRefused = 2,    // a usage error, or a run refused at the start because of its input
                       // (configuration, missing or damaged files); nothing changed
  kExitTryLater = 75,  // another run holds the lock (EX_TEMPFAIL); nothing changed
};

}  // namespace context
