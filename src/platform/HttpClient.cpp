#include "platform/HttpClient.h"

namespace nerevo::platform {

HttpTransportError HttpTransportError::make(Kind kind, std::string otherText) {
    switch (kind) {
    case Kind::timedOut:
        return {kind, "请求超时"};
    case Kind::refused:
        return {kind, "服务器拒绝了连接"};
    case Kind::unresolvedHost:
        return {kind, "找不到服务器的地址"};
    case Kind::certificateRefused:
        return {kind, "服务器的证书没有通过验证"};
    case Kind::connectionCut:
        return {kind, "连接中途断开了"};
    case Kind::tooLarge:
        return {kind, "返回的内容超过上限"};
    case Kind::fileFailed:
        return {kind,
                otherText.empty() ? "下载的内容写不进文件" : "下载的内容写不进文件：" + otherText};
    case Kind::other:
        break;
    }
    return {Kind::other, std::move(otherText)};
}

} // namespace nerevo::platform
