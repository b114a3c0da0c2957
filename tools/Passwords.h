#ifndef FLUVIAFS_TOOLS_PASSWORDS_H_
#define FLUVIAFS_TOOLS_PASSWORDS_H_

#include <string>

namespace tools {

// The URL as it may be shown: http://user:***@server/. In an address that is no valid one
// everything up to its last "@" counts as password: its author may have left a "/" or "#" of the
// password as it is.
std::string maskPassword(const std::string& url);

// A text with such URLs, each up to the next blank.
std::string maskPasswords(const std::string& text);

}  // namespace tools

#endif  // FLUVIAFS_TOOLS_PASSWORDS_H_
