#pragma once
// What the MD5 suites share: a digest as 16 bytes, written in hex for
// readable failures, and OpenSSL's MD5 as the reference that shares no code
// with ours (only for suites that link libcrypto).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelq::test {

using Digest = std::array<unsigned char, 16>;

inline std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

inline std::string Hex(const Digest& d) { return Hex(d.data(), d.size()); }

inline std::string Hex(std::string_view bytes) {
    return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

inline Digest OpenSslMd5(const unsigned char* data, std::size_t size) {
    Digest d{};
    unsigned int length = 0;
    if (EVP_Digest(data, size, d.data(), &length, EVP_md5(), nullptr) != 1 || length != 16) {
        ADD_FAILURE() << "EVP_Digest failed";
    }
    return d;
}

}  // namespace pelq::test
