#include "EditorFixture.h"
#include <set>
#include "controls/ColourPicker.h"
#include "support/Display.h"
#include "support/MouseEvents.h"

// The colour groups: which controls rewrite the theme, which groups recolour what
// through the real colour pop-ups, and the source colours over the stored theme.

class ColourGroups : public EditorFixture
{
protected:
    void SetUp() override
    {
        ColourPicker::launcher = [this] (std::unique_ptr<juce::Component> c, juce::Rectangle<int>, juce::Component*)
        {
            popup = std::move (c);
        };
    }

    void TearDown() override
    {
        popup.reset();
        ColourPicker::launcher = nullptr;
        EditorFixture::TearDown();
    }

    // A right-click at a point of a control, as the colour pop-ups open.
    static void rightClick (juce::Component& c, juce::Point<float> at)
    {
        c.mouseDown (testsupport::mouseEvent (c, at, at, testsupport::rightButton));
    }

    // The right-click's pop-up switched to Group; then the user picks a colour in it.
    void chooseGroupColour (juce::Colour c)
    {
        auto* panel = dynamic_cast<GroupColourPickerPanel*> (popup.get());
        ASSERT_NE (panel, nullptr) << "no group pop-up opened";
        panel->getGroupButton().onClick();
        testsupport::pumpMessages (5);         // what the switch to Group applied, deferred parts too
        saves = editor->themeSaves;
        panel->getSelector().setCurrentColour (c, juce::sendNotification);
        panel->getSelector().dispatchPendingMessages();
    }

    void chooseIndividualColour (juce::Colour c)
    {
        auto* panel = dynamic_cast<GroupColourPickerPanel*> (popup.get());
        ASSERT_NE (panel, nullptr) << "no group pop-up opened";
        saves = editor->themeSaves;
        panel->getSelector().setCurrentColour (c, juce::sendNotification);
        panel->getSelector().dispatchPendingMessages();
    }

    int savesSinceChoice() const { return editor->themeSaves - saves; }

    static juce::Point<float> stripPoint (KnobController& knob)
    {
        return { 0.5f * (float) knob.getWidth(), (float) knob.getHeight() - 2.0f };
    }

    std::unique_ptr<juce::Component> popup;
    int saves = 0;
    const juce::Colour red { 0xFFE53935 };
};

TEST_F (ColourGroups, ThirtyOneGroupsServedByTwentyFourCallbacks)
{
    auto& e = open();
    const auto groups = e.colourGroupTable();
    std::set<juce::String> names;
    // Member pointers compare only for equality.
    std::vector<void (ZelnEditor::*) (juce::Colour)> plain;
    std::vector<void (ZelnEditor::*) (int, juce::Colour)> holding;
    auto addOnce = [] (auto& list, auto callback)
    {
        if (std::find (list.begin(), list.end(), callback) == list.end())
            list.push_back (callback);
    };
    for (const auto& g : groups)
    {
        names.insert (g.name);
        if (g.recolour != nullptr)
            addOnce (plain, g.recolour);
        else
            addOnce (holding, g.recolourHolding);
        EXPECT_FALSE (g.members.empty()) << g.name;
        for (const auto& m : g.members)
        {
            EXPECT_EQ (*m.colourGroup, g.name);
            EXPECT_NE (*m.onGroupColour, nullptr) << g.name;
        }
    }
    EXPECT_EQ (groups.size(), 31u);
    EXPECT_EQ (names.size(), 31u);
    EXPECT_EQ (plain.size() + holding.size(), 24u);
    EXPECT_TRUE (names.count ("WaveFollower2") == 1 && names.count ("LFO 8") == 1 && names.count ("ENV 2") == 1);

    EXPECT_EQ (e.pitchKnob.colourGroup, "Pitch/Gain");
    EXPECT_EQ (e.octaveButton.colourGroup, "Transform");
    EXPECT_EQ (e.voicesButton.colourGroup, "Oscillator");
    EXPECT_EQ (e.actionArrow.colourGroup, "Action");
    EXPECT_EQ (e.magnetMacros[ZelnEditor::downUp].knob.colourGroup, "Magnet Motion");
    EXPECT_EQ (e.magnetKnobs[ZelnEditor::fx].colourGroup, "Magnet Shape");
    EXPECT_EQ (e.lfoStrips[4].buttons.colourGroup, "LFO 5");
    EXPECT_EQ (e.waveFollowerDisplays[1]->colourGroup, "WaveFollower1");
    EXPECT_EQ (e.stepSeqButtons[7].colourGroup, "StepSeq8");
    EXPECT_EQ (e.themeLoads, 1);
}

TEST_F (ColourGroups, TheThemeIsRewrittenByTheListedControlsOnly)
{
    auto& e = open();
    const auto savesAfter = [&e] (const std::function<void()>& callback)
    {
        const auto before = e.themeSaves;
        if (callback)
            callback();
        return e.themeSaves - before;
    };

    std::vector<std::pair<const char*, std::function<void()>*>> saving {
        { "Pitch", &e.pitchKnob.onColourChanged },
        { "filter Dry/Wet", &e.filterDryWetKnob.onColourChanged },
        { "extra filter Formant", &e.efFormantKnob.onColourChanged },
        { "Glide", &e.glideKnob.onColourChanged },
        { "Macro", &e.macroKnob.onColourChanged },
        { "FX macro", &e.magnetMacros[ZelnEditor::fx].knob.onColourChanged },
        { "Straight M", &e.straightMKnob.onColourChanged },
        { "selected Feedback", &e.magnetKnobs[ZelnEditor::feedback].onColourChanged },
        { "Action Smooth", &e.actionSmoothKnob.onColourChanged },
        { "Main Vol", &e.mainVolKnob.onColourChanged },
        { "Scrub", &e.scrubKnob.onColourChanged },
        { "LFO 8 Exponential", &e.lfoStrips[7].expKnob.onColourChanged },
        { "LFO 3 buttons", &e.lfoStrips[2].buttons.onColourChanged },
        { "extra osc 5 FM", &e.extraOscs[4].fmKnob.onColourChanged },
        { "step seq 7 Smooth", &e.stepSeqSmoothKnobs[7].onColourChanged },
        { "step seq 7 buttons", &e.stepSeqButtons[7].onColourChanged },
        { "step seq 0 display", &e.stepSeqDisplays[0].onColourChanged },
        { "wave follower 3 Smooth", &e.waveFollowerSmoothKnobs[2].onColourChanged },
        { "Octave", &e.octaveButton.onColourChanged },
        { "Voices", &e.voicesButton.onColourChanged },
        { "delay Time", &e.delayTimeButton.onColourChanged },
        { "ENV 2 Depth", &e.env2Strip.depthKnob.onColourChanged },
        { "ENV 1 graph", &e.env1Strip.graph.onColourChanged },
    };
    for (auto [name, callback] : saving)
        EXPECT_EQ (savesAfter (*callback), 1) << name;

    std::vector<std::pair<juce::String, std::function<void()>*>> silent;
    for (int i = 0; i < ZelnEditor::numSources; ++i)
        silent.push_back ({ "source depth " + juce::String (i), &e.sourceDepthKnobs[(size_t) i].onColourChanged });
    for (int i = 0; i < ZelnEditor::numMotionRecorders; ++i)
    {
        silent.push_back ({ "motion speed " + juce::String (i), &e.motionRecSpeedKnobs[(size_t) i].onColourChanged });
        silent.push_back ({ "motion depth " + juce::String (i), &e.motionRecDepthKnobs[(size_t) i].onColourChanged });
    }
    for (int i = 0; i < ZelnEditor::numExtraOscs; ++i)
        silent.push_back ({ "extra osc Main Vol " + juce::String (i), &e.extraOscs[(size_t) i].mainVolKnob.onColourChanged });
    for (auto& strip : e.envStrips3to8)
    {
        for (auto* knob : { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob,
                            &strip->depthKnob })
            silent.push_back ({ "ENV " + strip->suffix + " " + knob->knob.name, &knob->onColourChanged });
        silent.push_back ({ "ENV " + strip->suffix + " graph", &strip->graph.onColourChanged });
    }
    for (auto [name, callback] : silent)
        EXPECT_EQ (savesAfter (*callback), 0) << name;
}

TEST_F (ColourGroups, GroupOnPitchRecoloursPitchAndVolumeThenSavesOnce)
{
    auto& e = openShown();
    const auto cutoffBefore = e.filterCutoffKnob.knob.stripColour;
    rightClick (e.pitchKnob, stripPoint (e.pitchKnob));
    chooseGroupColour (red);
    EXPECT_EQ (e.pitchKnob.knob.stripColour, red);
    EXPECT_EQ (e.volumeKnob.knob.stripColour, red);
    EXPECT_EQ (e.filterCutoffKnob.knob.stripColour, cutoffBefore);
    EXPECT_EQ (savesSinceChoice(), 1);

    // Individual on Cutoff: Cutoff alone, and the theme is rewritten.
    const auto resonanceBefore = e.filterResoKnob.knob.stripColour;
    rightClick (e.filterCutoffKnob, stripPoint (e.filterCutoffKnob));
    chooseIndividualColour (juce::Colours::blue);
    EXPECT_EQ (e.filterCutoffKnob.knob.stripColour, juce::Colours::blue);
    EXPECT_EQ (e.filterResoKnob.knob.stripColour, resonanceBefore);
    EXPECT_EQ (savesSinceChoice(), 1);
}

TEST_F (ColourGroups, GroupOnTheEnv1ArrowRecoloursTheEnvelopeButNotTheArrowAndSavesNothing)
{
    auto& e = openShown();
    const auto arrowBefore = e.env1Strip.arrow.sourceColour;
    const auto env2Before = e.env2Strip.attackKnob.knob.stripColour;
    rightClick (e.env1Strip.arrow, { 3.0f, 3.0f });
    chooseGroupColour (red);
    auto& s = e.env1Strip;
    for (auto* knob : { &s.attackKnob, &s.decayKnob, &s.sustainKnob, &s.releaseKnob, &s.depthKnob })
        EXPECT_EQ (knob->knob.stripColour, red) << knob->knob.name;
    EXPECT_EQ (s.graph.colour, red);
    EXPECT_EQ (s.arrow.sourceColour, arrowBefore);
    EXPECT_EQ (e.env2Strip.attackKnob.knob.stripColour, env2Before);
    EXPECT_EQ (savesSinceChoice(), 0);
}

TEST_F (ColourGroups, Lfo3PreviewRecoloursItsStripWithoutSavingItsButtonBlockSaves)
{
    auto& e = openShown();
    auto& strip = e.lfoStrips[2];
    const auto previewBefore = strip.display.colour;
    rightClick (strip.display, { 2.0f, 2.0f });
    chooseGroupColour (red);
    for (auto* knob : { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob })
        EXPECT_EQ (knob->knob.stripColour, red) << knob->knob.name;
    for (auto* button : { &strip.buttons.retrigButton, &strip.buttons.perVoiceButton, &strip.buttons.noteSyncButton })
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), red);
    EXPECT_EQ (strip.display.colour, previewBefore);
    EXPECT_NE (e.lfoStrips[3].speedKnob.knob.stripColour, red);
    EXPECT_EQ (savesSinceChoice(), 0);

    popup.reset();
    rightClick (strip.buttons, { 2.0f, 2.0f });
    chooseGroupColour (juce::Colours::orange);
    EXPECT_EQ (strip.speedKnob.knob.stripColour, juce::Colours::orange);
    EXPECT_EQ (strip.display.colour, previewBefore);
    EXPECT_EQ (savesSinceChoice(), 1);
}

// Group on a wave follower recolours its knobs, display and arrow, and its source.
TEST_F (ColourGroups, TheWaveFollowerCallbackStoresTheSourceColour)
{
    auto& e = open();
    const auto before = e.themeSaves;
    e.colourWaveFollower (1, red);
    EXPECT_EQ (e.waveFollowerDepthKnobs[1].knob.stripColour, red);
    EXPECT_EQ (e.waveFollowerSmoothKnobs[1].knob.stripColour, red);
    EXPECT_EQ (e.waveFollowerDisplays[1]->colour, red);
    EXPECT_EQ (e.waveFollowerArrows[1].sourceColour, red);
    EXPECT_EQ (e.waveFollowerArrows[1].findColour (juce::TextButton::textColourOnId), red);
    EXPECT_EQ (processor->router.getSourceColour (29), red);
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_29"), red.getARGB());
    EXPECT_EQ (e.themeSaves, before + 1);
    EXPECT_NE (e.waveFollowerArrows[0].sourceColour, red);
}

TEST_F (ColourGroups, EveryArrowShowsItsSourcesColour)
{
    processor->router.setSourceColour (21, red);     // the wiring sets step sequencers teal again
    auto& e = open();
    auto expectArrows = [&]
    {
        const auto& router = processor->router;
        EXPECT_EQ (e.env1Strip.arrow.sourceColour, router.getSourceColour (0));
        EXPECT_EQ (e.env2Strip.arrow.sourceColour, router.getSourceColour (1));
        for (int i = 0; i < ZelnEditor::numSpawnableEnvs; ++i)
            EXPECT_EQ (e.envStrips3to8[(size_t) i]->arrow.sourceColour, router.getSourceColour (14 + i)) << i;
        EXPECT_EQ (e.macroArrow.sourceColour, router.getSourceColour (12));
        const int sources[] = { 13, 40, 41, 42 };
        for (int i = 0; i < ZelnEditor::numSources; ++i)
        {
            EXPECT_EQ (e.sourceDevices[(size_t) i].arrow.sourceColour, router.getSourceColour (sources[i])) << i;
            EXPECT_EQ (e.sourceDepthKnobs[(size_t) i].knob.stripColour, router.getSourceColour (sources[i])) << i;
        }
        for (int i = 0; i < ZelnEditor::numStepSeqs; ++i)
            EXPECT_EQ (e.stepSeqArrows[(size_t) i].sourceColour, router.getSourceColour (20 + i)) << i;
        for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
        {
            EXPECT_EQ (e.waveFollowerArrows[(size_t) i].sourceColour, router.getSourceColour (28 + i)) << i;
            EXPECT_EQ (e.waveFollowerDisplays[(size_t) i]->colour, router.getSourceColour (28 + i)) << i;
        }
        EXPECT_EQ (e.actionArrow.sourceColour, router.getSourceColour (32));
        const int lfoSources[] = { 2, 5, 6, 7, 8, 9, 10, 11 };
        for (int n = 0; n < ZelnEditor::numLfoStrips; ++n)
            EXPECT_EQ (e.lfoStrips[(size_t) n].display.colour, router.getSourceColour (lfoSources[n])) << n;
        EXPECT_EQ (e.stepSeqArrows[3].findColour (juce::TextButton::textColourOffId), router.getSourceColour (23));
    };
    expectArrows();
    EXPECT_EQ (e.stepSeqArrows[1].sourceColour, juce::Colour (0xFF44CCCC));

    // A theme that recoloured the arrows, and sources recoloured meanwhile: the source colours win.
    for (auto* arrow : { &e.macroArrow, &e.actionArrow, &e.env1Strip.arrow, &e.stepSeqArrows[5] })
        ZelnEditor::showArrowColour (*arrow, juce::Colours::black);
    e.lfoStrips[6].display.colour = juce::Colours::black;
    e.sourceDepthKnobs[2].knob.stripColour = juce::Colours::black;
    processor->router.setSourceColour (41, juce::Colours::yellow);
    processor->router.setSourceColour (9, juce::Colours::yellow);
    e.applySourceColours();
    expectArrows();
    EXPECT_EQ (e.sourceDepthKnobs[2].knob.stripColour, juce::Colours::yellow);
}

//==============================================================================
// The delay's Time stepper follows its group one message-loop turn later and saves the
// theme again then, so the file ends up with the stepper's new colours.
TEST_F (ColourGroups, GroupOnTheDelayTimeStepperRecoloursItOneTurnLaterThenSaves)
{
    auto& e = open();
    auto& stepper = e.delayTimeButton;
    stepper.setBounds (0, 0, 30, 52);
    const auto stepperBefore = stepper.stripColour;
    rightClick (stepper, { 15.0f, 50.0f });
    chooseGroupColour (red);

    for (auto* knob : { &e.delayFeedbackKnob, &e.delayMixKnob, &e.delayMsKnob, &e.delayPingPongKnob,
                        &e.delayPhaseInvKnob, &e.delayFilterKnob })
        EXPECT_EQ (knob->knob.stripColour, red) << knob->knob.name;
    EXPECT_EQ (stepper.stripColour, stepperBefore);
    EXPECT_EQ (savesSinceChoice(), 1);        // the stepper's own save, with its old colours

    testsupport::pumpMessagesUntil ([&stepper, this] { return stepper.stripColour == red; }, 200);
    EXPECT_EQ (stepper.stripColour, red);
    EXPECT_EQ (stepper.valueColour, red);
    EXPECT_EQ (savesSinceChoice(), 2);
}

// Run under AddressSanitizer: the posted step must find the editor gone and do nothing.
TEST_F (ColourGroups, AnEditorClosedBeforeTheTurnIsLeftAlone)
{
    auto& e = open();
    e.colourDelay (red);
    close();
    testsupport::pumpMessages (20);

    auto& again = open();
    EXPECT_NE (again.delayTimeButton.stripColour, red);
}
