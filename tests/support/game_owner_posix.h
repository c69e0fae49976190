// For the POSIX tests of who owns what Orvantis makes: the game's own user and group, a file's
// status without following a link, and an access control list written out by hand.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace test_support {

// The game's own user and group, not root.
constexpr uid_t kGameUser = 65534;
constexpr gid_t kGameGroup = 65534;

// path's status, the link itself when it is one (a failure fails the test).
inline struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// An access control list as the system keeps it in system.posix_acl_access: version 2, then
// entries of tag (16 bits), permissions (16 bits) and id (32 bits), little-endian: the owner
// rw-, user 65534 rw-, the group r--, the mask rw-, others r--. The mode shows 0664.
inline const std::string kGroupWriteAcl(
    "\x02\x00\x00\x00"
    "\x01\x00\x06\x00\xff\xff\xff\xff"
    "\x02\x00\x06\x00\xfe\xff\x00\x00"
    "\x04\x00\x04\x00\xff\xff\xff\xff"
    "\x10\x00\x06\x00\xff\xff\xff\xff"
    "\x20\x00\x04\x00\xff\xff\xff\xff",
    44);

}  // namespace test_support
