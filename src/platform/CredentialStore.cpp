#include "platform/CredentialStore.h"

namespace nerevo::platform {

std::string_view describe(CredentialError error) {
    switch (error) {
    case CredentialError::unavailable:
        return "没有可用的系统钥匙环，无法保存配对密钥。请安装并解锁钥匙环服务（例如 GNOME "
               "钥匙环）后重试。";
    case CredentialError::refused:
        return "系统钥匙环拒绝保存配对密钥，请确认钥匙环已解锁后重试。";
    }
    return "系统钥匙环出错，无法保存配对密钥。";
}

} // namespace nerevo::platform
