#include "data/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "data/CodePage.h"
#include "data/Errors.h"

namespace orvanel::data {
namespace {

constexpr std::size_t kSaltBytes = 16;

std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

}  // namespace

std::string RandomSalt() {
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw DatabaseError(CodePageMessage(
            "O sistema não forneceu números aleatórios para proteger a senha: nada foi gravado"));
    }
    return HexOf(salt.data(), salt.size());
}

std::string SaltedDigest(std::string_view salt, std::string_view bytes) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    const bool done = context != nullptr &&
                      EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                      EVP_DigestUpdate(context, salt.data(), salt.size()) == 1 &&
                      EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1 &&
                      EVP_DigestFinal_ex(context, digest.data(), &size) == 1;
    EVP_MD_CTX_free(context);
    if (!done) {
        throw DatabaseError(CodePageMessage(
            "O resumo (SHA-256) da senha não pôde ser calculado: nada foi gravado"));
    }
    return HexOf(digest.data(), size);
}

}  // namespace orvanel::data
