#include "platform/HttpClient.h"

namespace nerevo::platform {

HttpTransportError HttpTransportError::make(Kind kind, std::string phrase, std::string detail) {
    const auto error = [&](std::string description) {
        return HttpTransportError{kind, std::move(description), std::move(detail)};
    };
    switch (kind) {
    case Kind::timedOut:
        return error("请求超时");
    case Kind::refused:
        return error("服务器拒绝了连接");
    case Kind::unreachable:
        return error("网络不通");
    case Kind::unresolvedHost:
        return error("找不到服务器的地址");
    case Kind::certificateRefused:
        return error("服务器的证书没有通过验证");
    case Kind::connectionCut:
        return error("连接中途断开了");
    case Kind::tooLarge:
        return error("返回的内容超过上限");
    case Kind::fileFailed:
        return error(phrase.empty() ? "下载的内容写不进文件" : "下载的内容写不进文件：" + phrase);
    case Kind::other:
        break;
    }
    return error(phrase.empty() ? "网络请求没有完成" : std::move(phrase));
}

} // namespace nerevo::platform
