// Costs of the panel painter: the stack blur per pixel at the smallest and the largest radius
// (close when the blur is radius-independent), and a panel repaint with its shadows cached
// against rendering those shadows. Read against Blur_Radius2 of the same run. And the window's
// event pump, which looks at the display connection's queue once per frame while a window is
// open: one look with nothing waiting, read against the cached panel repaint. And one look of the
// window's focus keeper at where the focus and the pointer are, which it takes every 50 ms for
// about a second after each press in the window (none while idle), read against the same.

#include <benchmark/benchmark.h>

#include "ui/PanelPainting.h"
#include "ui/StackBlur.h"
#include "ui/WindowEventPump.h"
#include "ui/WindowFocusKeeper.h"

static void Blur (benchmark::State& state)
{
    const int radius = static_cast<int> (state.range (0));
    juce::Image image (juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (96.0f, 96.0f, 320.0f, 320.0f, 18.0f);
    }

    for (auto _ : state)
    {
        StackBlur::blurImage (image, radius);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * 512 * 512);
}
BENCHMARK (Blur)->Name ("Blur_Radius2")->Arg (2);
BENCHMARK (Blur)->Name ("Blur_Radius254")->Arg (254);

static void PaintPanel_ShadowsCached (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 240, 288, true, juce::SoftwareImageType());
    auto style = defaultPanelStyle();
    style.cornerRadius = 12.0f;

    for (auto _ : state)
    {
        juce::Graphics g (target);
        paintPanel (g, { 8.0f, 16.0f, 224.0f, 256.0f }, style);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (PaintPanel_ShadowsCached);

// What a repaint would cost without the cache: rendering the panel's two shadow images.
static void PanelShadows_Rendered (benchmark::State& state)
{
    const auto style = defaultPanelStyle();

    for (auto _ : state)
    {
        auto first = renderShadowImage (240, 272, 12.0f, style.shadow1.colour, style.shadow1.radius);
        auto second = renderShadowImage (232, 264, 12.0f, style.shadow2.colour, style.shadow2.radius);
        benchmark::DoNotOptimize (first);
        benchmark::DoNotOptimize (second);
    }
}
BENCHMARK (PanelShadows_Rendered);

static void WindowEventPump_NothingWaiting (benchmark::State& state)
{
    // Connects to the display, as the first window does; without one there is nothing to measure.
    juce::Desktop::getInstance().getDisplays();
    if (juce::Desktop::getInstance().isHeadless())
    {
        state.SkipWithError ("needs a display");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (KovUI::WindowEventPump::dispatchWaitingEvents());
}
BENCHMARK (WindowEventPump_NothingWaiting);

static void WindowFocusKeeper_OneLookAfterAPress (benchmark::State& state)
{
    juce::Desktop::getInstance().getDisplays();
    if (juce::Desktop::getInstance().isHeadless())
    {
        state.SkipWithError ("needs a display");
        return;
    }

    juce::Component window;
    window.setBounds (100, 100, 200, 150);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    KovUI::WindowFocusWatch watch (window, true);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (watch.isOwedAfterPress (*window.getPeer()));
        benchmark::DoNotOptimize (watch.look (*window.getPeer()).seen);
    }
}
BENCHMARK (WindowFocusKeeper_OneLookAfterAPress);
