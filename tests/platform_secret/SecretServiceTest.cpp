#include "platform/fake/FakePlatform.h"
#include "platform/linux/secret/SecretServiceCredentialStore.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemotePairStore.h"
#include "support/Files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace nerevo;
using platform::CredentialError;
using platform::CredentialKey;

namespace {

// Names of this run only, so that runs never see each other's entries.
std::string unique(std::string_view stem) {
    return std::string(stem) + "-" + std::to_string(::getpid());
}

RemotePairRecord pairRecord(std::string peerId, std::string key) {
    RemotePairRecord record;
    record.peerId = std::move(peerId);
    record.peerName = "客厅";
    record.peerPlatform = "mac";
    record.pairId = "0123456789abcdef";
    record.key = std::move(key);
    record.role = RemoteRole::initiator;
    record.createdAt = 1767225600;
    return record;
}

using nerevo::test::readAll;

} // namespace

TEST(SecretService, StoresReplacesReadsAndDeletes) {
    const auto store = platform::makeSecretServiceCredentialStore();
    const CredentialKey key{unique("nerevo-test"), "peer"};
    EXPECT_EQ(store->read(key).secret, std::nullopt);
    EXPECT_EQ(store->read(key).error, std::nullopt);
    ASSERT_EQ(store->store(key, "禾鸢测试", "first"), std::nullopt);
    ASSERT_EQ(store->store(key, "禾鸢测试", "second"), std::nullopt);
    EXPECT_EQ(store->read(key).secret, "second");
    EXPECT_EQ(store->read({key.service, "other"}).secret, std::nullopt);
    EXPECT_EQ(store->remove(key), std::nullopt);
    EXPECT_EQ(store->read(key).secret, std::nullopt);
    EXPECT_EQ(store->remove(key), std::nullopt);
}

TEST(SecretService, PairKeyOutlivesTheStoreObjectAndGoesWithItsRecord) {
    platform::fake::TemporaryDirectory temp;
    const auto credentials = platform::makeSecretServiceCredentialStore();
    const std::string instance = unique("t");
    const std::string key = RemoteCrypto::base64URLEncode(Bytes(32, 0x5a));
    {
        RemotePairStore first(instance, *credentials, temp.path(), nullptr);
        ASSERT_TRUE(first.upsert(pairRecord("peer-a", key)));
    }
    const std::string file = readAll(temp.path() / ("remote-pairs-" + instance + ".json"));
    EXPECT_NE(file.find(R"("key":"")"), std::string::npos);
    EXPECT_EQ(file.find(key), std::string::npos);

    RemotePairStore second(instance, *credentials, temp.path(), nullptr);
    const auto record = second.recordForPeer("peer-a");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->keyData(), Bytes(32, 0x5a));

    second.remove("peer-a");
    EXPECT_EQ(credentials->read({"remote-pairs-" + instance, "peer-a"}).secret, std::nullopt);
    EXPECT_TRUE(RemotePairStore(instance, *credentials, temp.path(), nullptr).all().empty());
}

TEST(SecretService, WithoutServiceNothingIsStored) {
    const auto credentials = platform::makeSecretServiceCredentialStore();
    const CredentialKey key{unique("nerevo-test"), "peer"};
    EXPECT_EQ(credentials->store(key, "禾鸢测试", "x"), CredentialError::unavailable);
    EXPECT_EQ(credentials->read(key).error, CredentialError::unavailable);

    platform::fake::TemporaryDirectory temp;
    RemotePairStore store("", *credentials, temp.path(), nullptr);
    EXPECT_FALSE(store.upsert(pairRecord("peer-a", RemoteCrypto::base64URLEncode(Bytes(32, 1)))));
    ASSERT_TRUE(store.keyStorageProblem());
    EXPECT_NE(store.keyStorageProblem()->find("钥匙环"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
}
