/*
 * Computes SHA-256 through the Windows CryptoAPI, for bytes in memory or for a file read in 64 KB
 * pieces. Both functions build a CryptoHash, ask whether it is usable, feed it and take the
 * digest; a failure of the service at one of these steps gives an empty string. The object owns
 * its two handles and frees them at the end of its scope.
 */
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <array>

#include "launcher/sha256.hpp"

namespace orvane {

namespace {

// One CryptoAPI SHA-256 computation; feed() with chunks, then digest().
class CryptoHash {
public:
    CryptoHash() {
        // CRYPT_VERIFYCONTEXT asks for no stored key container, which plain hashing does not need;
        // PROV_RSA_AES is a provider type that offers SHA-256.
        if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
            provider_ = 0;
            return;
        }
        if (!CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) hash_ = 0;
    }
    ~CryptoHash() {
        if (hash_) CryptDestroyHash(hash_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    CryptoHash(const CryptoHash&) = delete;
    CryptoHash& operator=(const CryptoHash&) = delete;

    bool usable() const { return hash_ != 0; }

    bool feed(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            // CryptHashData takes a 32-bit length, so a larger buffer goes in pieces of at most 1
            // GiB: 2.5 GiB becomes 1, 1 and 0.5.
            DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
            if (!CryptHashData(hash_, data, chunk, 0)) return false;
            data += chunk;
            size -= chunk;
        }
        return true;
    }

    std::string digest() {
        BYTE value[32] = {};
        DWORD length = sizeof value;
        // Reading HP_HASHVAL finishes the hash, so no feed can follow it.
        if (!CryptGetHashParam(hash_, HP_HASHVAL, value, &length, 0) || length != 32) return {};
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (BYTE b : value) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0xF]);
        }
        return out;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

}  // namespace

std::string sha256_hex(const std::uint8_t* data, std::size_t size) {
    CryptoHash hash;
    if (!hash.usable() || !hash.feed(data, size)) return {};
    return hash.digest();
}

std::string sha256_file_hex(const std::wstring& path) {
    static std::array<std::uint8_t, 65536> buffer;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string result;
    {
        CryptoHash hash;
        bool ok = hash.usable();
        while (ok) {
            DWORD got = 0;
            if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) break;
            ok = hash.feed(buffer.data(), got);
        }
        if (ok) result = hash.digest();
    }
    CloseHandle(file);
    return result;
}

}  // namespace orvane
