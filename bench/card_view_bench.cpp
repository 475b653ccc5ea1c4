// What a result card costs the main thread: building its view for 1, 10 or 25 hits (rows,
// header, footer, the list in scroll mode), laying it out again (a page turn, a footer change),
// and painting it into an image of device pixel ratio 1 or 2.

#include "CardBench.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardView.h"
#include "core/LogFile.h"
#include "platform/fake/FakePlatform.h"

#include <QApplication>
#include <QImage>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

using namespace nerevo;
using nerevo::bench::application;
using nerevo::bench::hits;

// The list's build event goes to a log of its own, not the user's.
LogFile& benchLog() {
    static platform::fake::TemporaryDirectory folder;
    static LogFile log(folder.path() / "log.txt");
    return log;
}

// What the event loop does after a change: lay out, and delete the views a rebuild let go.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<ResultCardView> makeCard(const std::vector<StockHit>& shown,
                                         ResultCardOverflowMode mode) {
    const AppSettings settings;
    const double width =
        ResultCardFonts::fittedCardWidth(shown, int(shown.size()), true, 1, settings, "同花顺");
    auto card = std::make_unique<ResultCardView>(
        shown, QStringLiteral("同花顺"),
        ResultCardView::Options{
            .keyboardNav = true, .overflowMode = mode, .width = width, .log = &benchLog()});
    card->resize(card->fittingSize());
    settle();
    return card;
}

ResultCardOverflowMode modeOf(const benchmark::State& state) {
    return state.range(1) ? ResultCardOverflowMode::scroll : ResultCardOverflowMode::pages;
}

// Arguments: hits, scroll mode (0: pages).
void BM_BuildCard(benchmark::State& state) {
    application();
    const std::vector<StockHit> shown = hits(int(state.range(0)));
    for (auto _ : state) {
        auto card = makeCard(shown, modeOf(state));
        benchmark::DoNotOptimize(card.get());
        card.reset();
        settle();
    }
}
BENCHMARK(BM_BuildCard)->ArgsProduct({{1, 10, 25}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_RelayoutCard(benchmark::State& state) {
    application();
    auto card = makeCard(hits(int(state.range(0))), modeOf(state));
    for (auto _ : state) {
        card->relayout();
        card->resize(card->fittingSize());
        settle();
    }
}
BENCHMARK(BM_RelayoutCard)->ArgsProduct({{1, 10, 25}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Arguments: hits, scroll mode, device pixel ratio.
void BM_RenderCard(benchmark::State& state) {
    application();
    auto card = makeCard(hits(int(state.range(0))), modeOf(state));
    const double ratio = double(state.range(2));
    QImage image(card->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderCard)->ArgsProduct({{1, 10, 25}, {0, 1}, {1, 2}})->Unit(benchmark::kMicrosecond);

} // namespace
