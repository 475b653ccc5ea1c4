#pragma once

// Ed25519 signatures of the update feed and of update archives. Each signature covers a fixed
// prefix, which names what was signed, followed by the signed bytes, so that a signature made
// for one can never pass as the other.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nerevo::platform::updater {

inline constexpr std::string_view feedSigningPrefix = "NEREVO-UPDATE-FEED\n";
inline constexpr std::string_view archiveSigningPrefix = "NEREVO-UPDATE-ARCHIVE\n";
inline constexpr std::size_t publicKeyBytes = 32;
inline constexpr std::size_t signatureBytes = 64;

// True when the signature (64 bytes) verifies the message under the raw 32-byte public key.
bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message);

// A file read into memory behind a prefix without copying it: the file is mapped read-only
// right after a page that ends with the prefix. Only regular files of at most maxBytes open.
class PrefixedFile {
public:
    static std::optional<PrefixedFile> open(const std::filesystem::path& path,
                                            std::string_view prefix, std::uint64_t maxBytes,
                                            std::error_code& ec);
    PrefixedFile(PrefixedFile&& other) noexcept;
    PrefixedFile& operator=(PrefixedFile&& other) = delete;
    PrefixedFile(const PrefixedFile&) = delete;
    PrefixedFile& operator=(const PrefixedFile&) = delete;
    ~PrefixedFile();

    // The prefix and the file's bytes, contiguous.
    std::string_view message() const { return {start_, length_}; }
    std::uint64_t fileSize() const { return fileSize_; }

private:
    PrefixedFile(void* mapping, std::size_t mappingSize, const char* start, std::size_t length,
                 std::uint64_t fileSize)
        : mapping_(mapping)
        , mappingSize_(mappingSize)
        , start_(start)
        , length_(length)
        , fileSize_(fileSize) {}

    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    const char* start_ = nullptr;
    std::size_t length_ = 0;
    std::uint64_t fileSize_ = 0;
};

// True when the archive file is exactly `length` bytes and its signature verifies.
bool verifyArchiveFile(const std::filesystem::path& archive, std::uint64_t length,
                       std::string_view publicKey, std::string_view signature, std::error_code& ec);

// For the publisher's tool: a new key pair, and signing with the private key's PEM text.
struct Ed25519KeyPair {
    std::string privateKeyPem;
    std::string publicKey; // raw 32 bytes
};
std::optional<Ed25519KeyPair> generateEd25519KeyPair(std::string& error);
// The raw public key of a PEM private key; none when it is not an Ed25519 key.
std::optional<std::string> ed25519PublicKeyOf(std::string_view privateKeyPem, std::string& error);
// The 64-byte signature of the message under the PEM private key.
std::optional<std::string> signEd25519(std::string_view privateKeyPem, std::string_view message,
                                       std::string& error);

} // namespace nerevo::platform::updater
