#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "guide/AssistantDrawer.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

// A reply as the rules write them: a lead and three findings, each with a
// two-sentence detail, three evidence lines and an action button.
Assist::Reply typicalReply (int n)
{
    Assist::Reply r;
    r.lead = u8 ("\u2018저음이 부족해요\u2019 \u2014 이 차의 측정값으로 확인한 내용이에요.");
    for (int i = 0; i < 3; ++i)
    {
        Assist::Item item;
        item.id = "sub_late";
        item.title = u8 ("서브가 앞 스피커보다 ") + juce::String (n + i) + u8 (".40 ms 늦게 도착해요");
        item.detail = u8 ("서브가 늦게 도착하면 저음이 따로 놀고 힘이 빠져요. 앞 스피커에 그만큼 지연을 넣거나 서브의 지연을 줄이세요.");
        item.evidence = { { u8 ("서브 \u22122.10 ms"), true }, { u8 ("프런트 좌측 미드 1.25 ms"), false },
                          { u8 ("교차 80 Hz"), false } };
        item.actionLabel = u8 ("타임 얼라인먼트 보기");
        item.actionPanel = "sweep";
        r.items.push_back (item);
    }
    return r;
}

// One paint of a chat view holding 20 replies at the drawer's content width
// (350 px), the last one half revealed. `visibleOnly` paints through the
// viewport's clip (about 520 px of it), as the drawer does every frame;
// otherwise the whole conversation.
void paintThread (benchmark::State& state, bool visibleOnly)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    {
        AssistantDrawer::Thread thread;
        thread.contentWidth = 350;
        for (int i = 0; i < 20; ++i)
        {
            AssistantDrawer::Thread::Message q;
            q.isUser = true;
            q.text = u8 ("베이스가 약해요");
            thread.messages.push_back (q);
            thread.addReply (typicalReply (i));
        }
        thread.revealed = thread.revealTotal / 2;
        thread.updateActionButtons();

        const int height = visibleOnly ? 520 : thread.getHeight();
        juce::Image image (juce::Image::ARGB, 350, height, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            if (visibleOnly)
                g.setOrigin (0, -(thread.getHeight() - height));
            thread.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (100, 100));
        }
        state.counters["height_px"] = thread.getHeight();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Share of the 8 ms a repaint may take while a reply is revealed.
    state.counters["budget_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.008, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_AssistantThreadPaint_Whole (benchmark::State& s) { paintThread (s, false); }
static void BM_AssistantThreadPaint_Visible (benchmark::State& s) { paintThread (s, true); }

BENCHMARK (BM_AssistantThreadPaint_Whole)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AssistantThreadPaint_Visible)->Unit (benchmark::kMillisecond);
