// Digests that stand in for secret values in statements: the server computes the same digest of
// what it holds, so the value itself never travels and never reaches the server's logs.
#pragma once

#include <string>
#include <string_view>

namespace orvanel::data {

// A fresh random salt, as hexadecimal digits; throws DatabaseError when the system gives no
// random bytes.
std::string RandomSalt();

// SHA-256 of salt followed by bytes, as 64 lower-case hexadecimal digits: what the server's
// SHA2(CONCAT(salt, bytes), 256) gives.
std::string SaltedDigest(std::string_view salt, std::string_view bytes);

}  // namespace orvanel::data
