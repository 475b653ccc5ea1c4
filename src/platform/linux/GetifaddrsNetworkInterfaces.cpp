#include "platform/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nerevo::platform {

namespace {

class GetifaddrsNetworkInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceAddress>> addresses() const override {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) {
            return std::nullopt;
        }
        std::vector<InterfaceAddress> result;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr) {
                continue;
            }
            InterfaceAddress address;
            address.interfaceName = entry->ifa_name ? entry->ifa_name : "";
            socklen_t length = 0;
            switch (entry->ifa_addr->sa_family) {
            case AF_INET:
                address.family = InterfaceAddress::Family::ipv4;
                length = sizeof(sockaddr_in);
                break;
            case AF_INET6:
                address.family = InterfaceAddress::Family::ipv6;
                length = sizeof(sockaddr_in6);
                break;
            default:
                address.family = InterfaceAddress::Family::other;
                break;
            }
            if (length > 0) {
                char host[1025];
                if (::getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0,
                                  NI_NUMERICHOST) == 0) {
                    address.numericHost = host;
                }
            }
            result.push_back(std::move(address));
        }
        ::freeifaddrs(list);
        return result;
    }
};

} // namespace

const NetworkInterfaces& systemNetworkInterfaces() {
    static const GetifaddrsNetworkInterfaces interfaces;
    return interfaces;
}

} // namespace nerevo::platform
