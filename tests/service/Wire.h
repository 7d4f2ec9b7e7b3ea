// The client's side of the wire, written out by hand so that tests can also send what the
// client never would.
#pragma once

#include <string>
#include <vector>

namespace quendrix::service {

// A field list joined by sep and encrypted under appkey: the request parameter.
std::string requestCipher(const std::vector<std::string>& fields, char sep);

// A login, sign-up or retrieval reply, decrypted under appkey and split on "|".
std::vector<std::string> replyFields(const std::string& body);

// An online or offline reply, decrypted under the request's token.
std::string reportWord(const std::string& body, const std::string& token);

inline constexpr char machineA[] = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr char machineB[] = "FEDCBA9876543210FEDCBA9876543210";

}  // namespace quendrix::service
