#include "platform/linux/updater/UpdateSigning.h"

#include "platform/OpenSslSupport.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::platform::updater {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

openssl::Pkey readPrivateKey(std::string_view pem, std::string& error) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    openssl::Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                          : nullptr);
    if (!key) {
        error = openssl::lastError("not a PEM private key");
        return nullptr;
    }
    if (!EVP_PKEY_is_a(key.get(), "ED25519")) {
        error = "not an Ed25519 key";
        return nullptr;
    }
    return key;
}

std::optional<std::string> rawPublicKey(EVP_PKEY* key, std::string& error) {
    std::string raw(publicKeyBytes, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) !=
            1 ||
        length != publicKeyBytes) {
        error = openssl::lastError("cannot read the public key");
        return std::nullopt;
    }
    return raw;
}

} // namespace

bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message) {
    if (publicKey.size() != publicKeyBytes || signature.size() != signatureBytes) {
        return false;
    }
    const openssl::Pkey key(EVP_PKEY_new_raw_public_key_ex(
        nullptr, "ED25519", nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size()));
    const openssl::MdCtx context(EVP_MD_CTX_new());
    const bool verified =
        key && context &&
        EVP_DigestVerifyInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key.get(),
                                nullptr) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    ERR_clear_error();
    return verified;
}

std::optional<PrefixedFile> PrefixedFile::open(const std::filesystem::path& path,
                                               std::string_view prefix, std::uint64_t maxBytes,
                                               std::error_code& ec) {
    ec.clear();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (prefix.size() > page) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) {
        ec = std::make_error_code(std::errc::file_too_large);
        ::close(fd);
        return std::nullopt;
    }
    // One page for the prefix, then the file, mapped over the reserved range.
    const std::size_t mappingSize = page + static_cast<std::size_t>(size);
    void* mapping =
        ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        ec = std::error_code(errno, std::generic_category());
        ::close(fd);
        return std::nullopt;
    }
    char* base = static_cast<char*>(mapping);
    if (size > 0 && ::mmap(base + page, static_cast<std::size_t>(size), PROT_READ,
                           MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ec = std::error_code(errno, std::generic_category());
        ::munmap(mapping, mappingSize);
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    char* start = base + page - prefix.size();
    std::memcpy(start, prefix.data(), prefix.size());
    return PrefixedFile(mapping, mappingSize, start, prefix.size() + static_cast<std::size_t>(size),
                        size);
}

PrefixedFile::PrefixedFile(PrefixedFile&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr))
    , mappingSize_(other.mappingSize_)
    , start_(other.start_)
    , length_(other.length_)
    , fileSize_(other.fileSize_) {}

PrefixedFile::~PrefixedFile() {
    if (mapping_) {
        ::munmap(mapping_, mappingSize_);
    }
}

bool verifyArchiveFile(const std::filesystem::path& archive, std::uint64_t length,
                       std::string_view publicKey, std::string_view signature,
                       std::error_code& ec) {
    const auto file = PrefixedFile::open(archive, archiveSigningPrefix, length, ec);
    return file && file->fileSize() == length &&
           verifyEd25519(publicKey, signature, file->message());
}

std::optional<Ed25519KeyPair> generateEd25519KeyPair(std::string& error) {
    const openssl::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
        error = openssl::lastError("cannot make an Ed25519 key");
        return std::nullopt;
    }
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1) {
        error = openssl::lastError("cannot write the private key");
        return std::nullopt;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    Ed25519KeyPair pair;
    pair.privateKeyPem.assign(data, static_cast<std::size_t>(length));
    auto publicKey = rawPublicKey(key.get(), error);
    if (!publicKey) {
        return std::nullopt;
    }
    pair.publicKey = std::move(*publicKey);
    return pair;
}

std::optional<std::string> ed25519PublicKeyOf(std::string_view privateKeyPem, std::string& error) {
    const openssl::Pkey key = readPrivateKey(privateKeyPem, error);
    return key ? rawPublicKey(key.get(), error) : std::nullopt;
}

std::optional<std::string> signEd25519(std::string_view privateKeyPem, std::string_view message,
                                       std::string& error) {
    const openssl::Pkey key = readPrivateKey(privateKeyPem, error);
    if (!key) {
        return std::nullopt;
    }
    const openssl::MdCtx context(EVP_MD_CTX_new());
    std::string signature(signatureBytes, '\0');
    std::size_t length = signature.size();
    if (!context ||
        EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key.get(),
                              nullptr) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != signatureBytes) {
        error = openssl::lastError("cannot sign");
        return std::nullopt;
    }
    return signature;
}

} // namespace nerevo::platform::updater
