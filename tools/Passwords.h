#ifndef FLUVIAFS_TOOLS_PASSWORDS_H_
#define FLUVIAFS_TOOLS_PASSWORDS_H_

#include <string>

namespace tools {

// Masks the password of a URL for display: http://user:***@server/. In an invalid address
// everything up to its last "@" counts as password: its author may not have escaped a "/" or "#" in
// the password.
std::string maskPassword(const std::string& url);

// Same for all URLs in a text, each up to the next blank.
std::string maskPasswords(const std::string& text);

}  // namespace tools

#endif  // FLUVIAFS_TOOLS_PASSWORDS_H_
