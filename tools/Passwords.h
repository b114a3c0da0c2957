#ifndef FLUVIAFS_TOOLS_PASSWORDS_H_
#define FLUVIAFS_TOOLS_PASSWORDS_H_

#include <string>
#include <vector>

namespace tools {

// Masks the password of a URL for display: http://user:***@server/. In an invalid address
// everything up to its last "@" counts as password: its author may not have escaped a "/" or "#" in
// the password.
std::string maskPassword(const std::string& url);

// Masks the passwords of names wherever they stand in text, and those of all other URLs in it, each
// up to the next blank: whoever puts a name into a text masks it there, or passes it here.
std::string maskPasswords(std::string text, const std::vector<std::string>& names = {});

}  // namespace tools

#endif  // FLUVIAFS_TOOLS_PASSWORDS_H_
