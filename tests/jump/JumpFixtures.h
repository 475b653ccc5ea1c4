#pragma once

// Element trees scripted on the fake accessibility, and a desktop of fakes.

#include "jump/JumpProbe.h"
#include "platform/fake/FakeApplications.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"

#include <map>
#include <string>
#include <vector>

namespace nerevo::test {

// One element: the attributes that are not empty are scripted, and its children.
struct Node {
    std::string role{};
    std::string title{};
    std::string value{};
    std::string description{};
    std::vector<Node> children{};
};

// Scripts the node as the element at the path, its children at path/0, path/1 …
inline platform::AXElement install(platform::fake::FakeAccessibility& fake, int processId,
                                   const std::string& path, const Node& node) {
    namespace ax = platform::ax;
    const platform::AXElement element(processId, path);
    const std::pair<std::string_view, const std::string*> texts[] = {
        {ax::role, &node.role},
        {ax::title, &node.title},
        {ax::value, &node.value},
        {ax::description, &node.description}};
    for (const auto& [attribute, text] : texts) {
        if (!text->empty()) {
            fake.set(element, attribute, *text);
        }
    }
    platform::AXElements children;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        children.push_back(
            install(fake, processId, path + "/" + std::to_string(i), node.children[i]));
    }
    fake.set(element, ax::children, children);
    return element;
}

// A chain of groups, depth levels below the node given as the top, each holding one static
// text "t<depth>", with the leaf at the end.
inline Node chain(int depth, Node leaf) {
    Node node = std::move(leaf);
    for (int d = depth - 1; d >= 0; --d) {
        node = Node{"AXGroup", "", "t" + std::to_string(d), "", {std::move(node)}};
    }
    return node;
}

// A window on the fake desktop, of the application with the id whichever process made it.
inline platform::fake::FakeWorkspace::Window desktopWindow(std::uint32_t id, int processId,
                                                           const std::string& title,
                                                           platform::Rect frame,
                                                           const std::string& appId) {
    platform::AppWindow window;
    window.id = id;
    window.processId = processId;
    window.title = title;
    window.frame = frame;
    return {window, appId};
}

// Names of a few securities, as the lexicon has them.
struct FixedNames final : JumpProbe::SecurityNames {
    std::map<std::string, std::vector<std::string>, std::less<>> names{
        {"600519", {"贵州茅台"}}, {"601318", {"中国平安"}}, {"000001", {"平安银行"}}};
    std::vector<std::string> namesOf(std::string_view code) const override {
        const auto it = names.find(code);
        return it == names.end() ? std::vector<std::string>{} : it->second;
    }
};

// Fakes of every service a jump asks, with a hand-moved clock.
struct FakeDesktop {
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeAccessibility accessibility{main};
    platform::fake::FakeApplications applications;
    platform::fake::FakeProcessLauncher launcher;
    platform::fake::FakeScreens screens;
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    FixedNames names;
    std::vector<LogRecord> logged;
    JumpProbe::Desktop desktop{
        workspace,    accessibility,
        applications, launcher,
        screens,      capture,
        recognizer,   names,
        clock,        [this](const LogRecord& record) { logged.push_back(record); }};
};

} // namespace nerevo::test
