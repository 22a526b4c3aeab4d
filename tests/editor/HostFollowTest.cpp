#include "EditorFixture.h"
#include "controls/KnobGeometry.h"
#include "editor/RackState.h"
#include "editor/modules/EnvelopeModule.h"
#include "editor/modules/ExtraOscModule.h"
#include "support/MouseEvents.h"

namespace HostFollowTests
{

// Host changes reaching the controls of an open editor: every knob that writes a parameter
// shows what the host set at the next tick, whatever the knob's own range, and a small drag
// goes on from there.

namespace
{
// The parameters the host hears of, in order, by index.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> changed;
};

juce::Point<float> dialCentre (const KnobController& knob)
{
    const auto dial = KnobGeometry::forBounds ((float) knob.getWidth(), (float) knob.getHeight(),
                                               (float) knob.knob.drawnStripHeight());
    return { dial.centreX, dial.centreY };
}

// A small turn of the knob by hand: press on the dial, move a few pixels, let go.
void nudge (KnobController& knob, float pixels)
{
    testsupport::MouseGesture drag (knob, dialCentre (knob));
    drag.dragVerticallyTo (pixels);
    drag.release();
}

void collectKnobs (juce::Component& parent, std::vector<KnobController*>& knobs)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* knob = dynamic_cast<KnobController*> (child))
            knobs.push_back (knob);
        collectKnobs (*child, knobs);
    }
}

// A knob shown on screen and the parameter its drags write.
struct BoundControl
{
    KnobController* knob;
    juce::RangedAudioParameter* parameter;
    juce::String name() const { return knob->knob.name + " (" + parameter->paramID + ")"; }
};

constexpr float nudgePixels = 6.0f;
} // namespace

class HostFollow : public EditorFixture
{
protected:
    // The knob modules as a user spawns them, LFO 3 and ENV 3 among them.
    ZelnEditor& openWithEveryKnobModule()
    {
        auto& e = openAndTick();
        e.setSize (1800, 1000);
        for (char code : { ModuleCode::lfo, ModuleCode::envelope, ModuleCode::extraOsc, ModuleCode::stepSeq,
                           ModuleCode::waveFollower, ModuleCode::motionRecorder, ModuleCode::macro, ModuleCode::action,
                           ModuleCode::delay, ModuleCode::chorus, ModuleCode::reverb, ModuleCode::saturator,
                           ModuleCode::extraFilter, ModuleCode::mainVol, ModuleCode::looper, ModuleCode::magZoom,
                           ModuleCode::macroMacro, ModuleCode::absolute, ModuleCode::sources[0], ModuleCode::mono,
                           ModuleCode::voices })
            e.spawnModule (code, -1);
        tick();
        return e;
    }

    // One turn of the editor's timers: its own tick and the envelope strips' refresh.
    void tick()
    {
        editor->timerCallback();
        editor->env1Strip.tick();
        editor->env2Strip.tick();
        for (auto& strip : editor->modules.get<EnvelopeModule>().strips)
            if (strip != nullptr)
                strip->tick();
    }

    // Every knob on screen that writes a parameter, found by turning it and listening as the host.
    std::vector<BoundControl> boundControls()
    {
        std::vector<KnobController*> knobs;
        collectKnobs (*editor, knobs);
        std::vector<BoundControl> bound;
        HostLog log;
        processor->addListener (&log);
        for (auto* knob : knobs)
        {
            if (! knob->isShowing())
                continue;
            log.changed.clear();
            nudge (*knob, -nudgePixels);
            if (log.changed.empty())
                nudge (*knob, nudgePixels);
            if (log.changed.empty())
                continue;
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[log.changed.front()]);
            if (p != nullptr)
                bound.push_back ({ knob, p });
        }
        processor->removeListener (&log);
        return bound;
    }
};

// Set from the host while the editor is open, each parameter shows on its knob at the next tick,
// and a small drag moves on from the host's value instead of from where the knob stood.
TEST_F (HostFollow, EveryBoundKnobShowsTheHostsValueAndADragGoesOnFromIt)
{
    openWithEveryKnobModule();
    const auto controls = boundControls();
    ASSERT_GT (controls.size(), 100u);

    juce::StringArray notShown, jumped;
    for (const auto& c : controls)
    {
        tick();
        const float before = c.parameter->getValue();
        c.parameter->setValueNotifyingHost (before < 0.5f ? before + 0.35f : before - 0.35f);
        const float host = c.parameter->getValue();
        ASSERT_GT (std::abs (host - before), 0.05f) << c.name();

        tick();
        if (std::abs (c.knob->getNormalised() - (double) host) > 1.0e-3)
            notShown.add (c.name() + " shows " + juce::String (c.knob->getNormalised(), 3) + " for "
                          + juce::String (host, 3));

        nudge (*c.knob, -nudgePixels);
        if (std::abs (c.parameter->getValue() - host) > 0.1f)
            jumped.add (c.name() + " went from " + juce::String (host, 3) + " to "
                        + juce::String (c.parameter->getValue(), 3));
    }

    std::cout << "[ host follow ] " << controls.size() << " bound knobs, " << notShown.size() << " not shown, "
              << jumped.size() << " jumped" << std::endl;
    EXPECT_TRUE (notShown.isEmpty()) << notShown.joinIntoString ("\n");
    EXPECT_TRUE (jumped.isEmpty()) << jumped.joinIntoString ("\n");
}

// The knobs bound outside the common binding, spawned modules' among them, are in the table.
TEST_F (HostFollow, TheTableHoldsTheKnobsBoundOutsideTheCommonBinding)
{
    openWithEveryKnobModule();
    juce::StringArray ids;
    for (const auto& c : boundControls())
        ids.add (c.parameter->paramID);
    for (const auto* id : { "lfo1Speed", "lfo2Depth", "lfo3Phase", "lfo3Exp", "envDepth", "envDepth2", "envDepth3",
                            "attack3", "macro1", "extraOsc1Detune" })
        EXPECT_TRUE (ids.contains (id)) << id;
}

// Switches, steppers and choosers that write a parameter show the host's plain value at the next tick.
TEST_F (HostFollow, EveryBoundSwitchAndStepperShowsTheHostsValue)
{
    auto& e = openWithEveryKnobModule();
    using Shown = std::function<float()>;
    const auto toggle = [] (juce::Button& b) -> Shown { return [&b] { return b.getToggleState() ? 1.0f : 0.0f; }; };
    auto& osc = e.modules.get<ExtraOscModule>().oscs[0];
    struct Case
    {
        juce::String id;
        float plain;
        Shown shown;
    };
    std::vector<Case> cases {
        { "octaveShift", 2.0f, [&e] { return (float) e.octaveButton.getValue(); } },
        { "autoZoomEnabled", 1.0f, toggle (e.autoZoomButton) },
        { "magnetsPaused", 1.0f, toggle (e.pauseButton) },
        { "actionEnabled", 1.0f, toggle (e.actionButton) },
        { "eoShape0", 5.0f, [&osc] { return (float) osc.shapeSelector.shape; } },
        { "eoOctave0", -2.0f, [&osc] { return (float) osc.octaveButton.getValue(); } },
    };
    for (int lfo = 1; lfo <= 3; ++lfo)
    {
        auto& strip = e.lfoStrip (lfo);
        const auto id = "lfo" + juce::String (lfo);
        cases.push_back ({ id + "Retrig", 1.0f, toggle (strip.buttons.retrigButton) });
        cases.push_back ({ id + "PerVoice", 1.0f, toggle (strip.buttons.perVoiceButton) });
        cases.push_back ({ id + "Waveform", 3.0f, [&strip] { return (float) strip.display.waveform; } });
    }

    juce::StringArray notShown;
    for (const auto& c : cases)
    {
        auto* p = processor->apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        ASSERT_NE (c.shown(), c.plain) << c.id << ": the case must change what the control shows";
        p->setValueNotifyingHost (p->convertTo0to1 (c.plain));
        tick();
        if (c.shown() != c.plain)
            notShown.add (c.id + " shows " + juce::String (c.shown()) + " for " + juce::String (c.plain));
    }
    std::cout << "[ host follow ] " << cases.size() << " switches and steppers, " << notShown.size() << " not shown"
              << std::endl;
    EXPECT_TRUE (notShown.isEmpty()) << notShown.joinIntoString ("\n");

    // The per-voice button is there to see exactly while Retrig is on.
    EXPECT_TRUE (e.lfoStrip (2).buttons.perVoiceButton.isVisible());
    processor->apvts.getParameter ("lfo2Retrig")->setValueNotifyingHost (0.0f);
    tick();
    EXPECT_FALSE (e.lfoStrip (2).buttons.perVoiceButton.isVisible());
}

// While the hand holds a knob the host's changes wait; once it lets go the knob shows them.
TEST_F (HostFollow, AKnobBeingDraggedIsLeftToTheHand)
{
    auto& e = openWithEveryKnobModule();
    auto& knob = e.lfoStrip (1).speedKnob;
    auto* speed = processor->apvts.getParameter ("lfo1Speed");

    testsupport::MouseGesture drag (knob, dialCentre (knob));
    drag.dragVerticallyTo (-2.0f);
    const auto held = knob.getValue();
    speed->setValueNotifyingHost (0.9f);
    tick();
    EXPECT_EQ (knob.getValue(), held);

    drag.release();
    speed->setValueNotifyingHost (0.9f);
    tick();
    EXPECT_NEAR (knob.getNormalised(), 0.9, 1.0e-3);
}

} // namespace HostFollowTests
