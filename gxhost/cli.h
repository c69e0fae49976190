// The gxhost command line: the commands that make, change and show a game directory.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace gxhost {

// Runs gxhost with the words after the program name. Output for people and scripts goes to
// out, complaints to err. Returns the exit status: 0 when the command did its work, 1 when it
// failed, 2 for words it does not understand (after the usage on err). local_now gives the
// local time that stamps a posted message.
int gxhost_main(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                const std::function<std::tm()>& local_now);

}  // namespace gxhost
