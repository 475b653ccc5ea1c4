#include "jump/MarketAppScanner.h"

#include "platform/fake/FakePlatform.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLocale = "zh_CN.UTF-8";

struct Tree {
    platform::fake::TemporaryDirectory root;
    fs::path user = root.path() / "home/applications";
    fs::path system = root.path() / "usr/share/applications";
    std::vector<LogRecord> logged;

    // An entry file with these lines in its [Desktop Entry] group.
    void entry(const fs::path& file, const std::string& lines) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\n" << lines;
    }
    void app(const fs::path& file, const std::string& name, const std::string& more = {}) {
        entry(file, "Type=Application\nName=" + name + "\nExec=true\n" + more);
    }
    std::vector<MarketAppMetadata> scan() {
        return MarketAppScanner::scan({user, system, root.path() / "missing"}, kLocale,
                                      [this](const LogRecord& r) { logged.push_back(r); });
    }
};

std::vector<std::string> ids(const std::vector<MarketAppMetadata>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) {
        out.push_back(app.bundleID + "=" + app.title);
    }
    return out;
}

std::vector<std::string> offered(const std::vector<MarketAppCandidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        out.push_back(c.bundleID + " " + c.title + " " + c.reason);
    }
    return out;
}

} // namespace

TEST(MarketAppScanner, WhatTheScanFinds) {
    Tree t;
    t.app(t.user / "cn.com.10jqka.macstockPro.desktop", "Hexin",
          "Name[zh_CN]=同花顺\nName[zh]=同花顺（中文）\nName[en]=Hexin EN\n"
          "Categories=Office;Finance;\n");
    t.app(t.user / "Upper.DESKTOP", "大写扩展名");
    t.app(t.user / "vendor/eastmoney.desktop", "东方财富", "Name[zh]=东方财富终端\n");
    t.app(t.user / "vendor/deeper/tdx.desktop", "通达信");
    t.app(t.user / ".hidden.desktop", "隐藏的行情");
    t.app(t.user / ".vendor/x.desktop", "隐藏文件夹里的行情");
    t.entry(t.user / "link.desktop", "Type=Link\nName=行情网址\nURL=https://example.com\n");
    t.entry(t.user / "broken.desktop", "");
    t.entry(t.user / "noname.desktop", "Type=Application\nExec=true\n");
    t.entry(t.user / "gone.desktop", "Hidden=true\n");
    t.app(t.system / "gone.desktop", "被用户删掉的证券");
    t.app(t.system / "cn.com.10jqka.macstockPro.desktop", "同花顺（系统）");
    t.app(t.system / "plain.desktop", "计算器");
    // Outside text: one line, ill-formed bytes replaced; an id that is not UTF-8 is no id.
    t.app(t.system / "raw.desktop", "行情\\n软件\xff");
    t.app(t.system / "\xfe.desktop", "证券");
    std::ofstream(t.system / "readme.txt") << "not an entry";

    const auto apps = t.scan();
    EXPECT_EQ(ids(apps),
              (std::vector<std::string>{"Upper=大写扩展名", "cn.com.10jqka.macstockPro=同花顺",
                                        "noname=noname", "vendor-eastmoney=东方财富终端",
                                        "cn.com.10jqka.macstockPro=同花顺（系统）", "plain=计算器",
                                        "raw=行情 软件\uFFFD"}));
    EXPECT_EQ(apps[1].category, MarketAppScanner::financeCategory);
    EXPECT_EQ(apps[1].path, (t.user / "cn.com.10jqka.macstockPro.desktop").string());
    EXPECT_EQ(apps[0].category, std::nullopt);

    ASSERT_EQ(t.logged.size(), 1u);
    EXPECT_EQ(t.logged[0].event, "nv.jump.adapter.discover");
    EXPECT_EQ(t.logged[0].fields, (LogFields{{"dirs", "3"}, {"scanned", "7"}, {"matched", "4"}}));
    EXPECT_EQ(t.logged[0].message, std::nullopt);

    // The id found in both folders is offered once, from the user's.
    EXPECT_EQ(
        MarketAppScanner::candidates(apps, {}, {}, kLocale),
        (std::vector<MarketAppCandidate>{
            {"vendor-eastmoney", "东方财富终端", (t.user / "vendor/eastmoney.desktop").string(),
             "名字含「东方财富」"},
            {"cn.com.10jqka.macstockPro", "同花顺", apps[1].path, "财经分类"},
            {"raw", "行情 软件\uFFFD", (t.system / "raw.desktop").string(), "名字含「行情」"}}));

    // In another locale the plain name, then the language-only one.
    EXPECT_EQ(
        MarketAppScanner::scan({t.user}, "en_US.UTF-8@euro", [](const LogRecord&) {})[1].title,
        "Hexin EN");
    EXPECT_EQ(MarketAppScanner::scan({t.user}, "zh_TW", [](const LogRecord&) {})[1].title,
              "同花顺（中文）");
    EXPECT_EQ(MarketAppScanner::scan({t.user}, "C", [](const LogRecord&) {})[1].title, "Hexin");
}

TEST(MarketAppScanner, Reasons) {
    const auto reason = [](std::string bundleID, std::string title,
                           std::optional<std::string> category = {}) {
        return MarketAppScanner::matchReason({std::move(bundleID), std::move(title), "", category});
    };
    EXPECT_EQ(reason("org.x", "同花顺", std::string(MarketAppScanner::financeCategory)),
              "财经分类");
    EXPECT_EQ(reason("org.x", "华泰证券"), "名字含「证券」");
    EXPECT_EQ(reason("org.x", "证券行情"), "名字含「行情」") << "table order";
    EXPECT_EQ(reason("org.x", "E海通财"), "名字含「e海通」") << "lower-cased";
    EXPECT_EQ(reason("CN.COM.10JQKA.Pro", "Pro"), "已知厂商");
    EXPECT_EQ(reason("org.x", "计算器", "public.app-category.finance "), std::nullopt);
    EXPECT_EQ(reason("org.gf", "广发"), std::nullopt) << "a prefix, not a part";
}

TEST(MarketAppScanner, CandidatesOnePerBundleIDSortedByTitle) {
    const auto app = [](std::string id, std::string title) {
        std::string path = "/p/" + title;
        return MarketAppMetadata{std::move(id), std::move(title), std::move(path), std::nullopt};
    };
    const std::vector<MarketAppMetadata> apps{app("org.plain", "计算器"),
                                              app("com.tdx.a", "行情10"),
                                              app("org.ths", "同花顺"),
                                              app("com.eastmoney.x", "东财Choice"),
                                              app("org.ths", "同花顺（系统）"),
                                              app("com.tdx.b", "行情2"),
                                              app("org.tdx", "通达信"),
                                              app("org.dzh", "大智慧"),
                                              app("com.tdx.a", "行情10（系统）"),
                                              app("org.present", "老虎证券"),
                                              app("org.present", "老虎证券（系统）"),
                                              app("org.skip", "富途牛牛"),
                                              app("org.late", "计算器"),
                                              app("org.late", "微牛")};
    const auto candidates =
        MarketAppScanner::candidates(apps, {"org.skip"}, {"ths", "custom:org.present"}, kLocale);
    EXPECT_EQ(offered(candidates),
              (std::vector<std::string>{
                  "org.dzh 大智慧 名字含「大智慧」", "com.eastmoney.x 东财Choice 已知厂商",
                  "org.tdx 通达信 名字含「通达信」", "org.ths 同花顺 名字含「同花顺」",
                  "org.late 微牛 名字含「微牛」", "com.tdx.b 行情2 名字含「行情」",
                  "com.tdx.a 行情10 名字含「行情」"}))
        << "pinyin order (da, dong, tōng, tóng, wei, xing), numbers by value";
    EXPECT_EQ(candidates[0].path, "/p/大智慧");
}
