/*
 * Drives the editor's colour pop-ups as a mouse would and compares the colours of the controls
 * before and after a choice. The fixture swaps in its own pop-up launcher, right-clicks a control,
 * picks a colour in the panel it gets, and reads both the number of theme rewrites and a map from
 * colour names to ARGB values. Most checks rest on the difference of two such maps, so a choice
 * has to use a colour that the controls do not show yet. Some changes arrive one message-loop turn
 * after the pick, and the loop must be turned before they can be seen. Colours live in two places,
 * the theme file and the router's source colours; when an editor opens, the source colours are
 * laid over the theme.
 */
#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/modules/LooperModule.h"
#include <map>
#include <set>
#include "controls/ColourPicker.h"
#include "editor/ThemeFile.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ExtraFilterModule.h"
#include "editor/modules/MacroMacroModule.h"
#include "editor/modules/MainVolModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/SaturatorModule.h"
#include "editor/modules/VoicesModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/WaveFollowerModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace ColourGroupsTests
{

// The colour groups: which controls rewrite the theme, which groups recolour what
// through the real colour pop-ups, and the source colours over the stored theme.

namespace
{
// Theme names: knob keys, and a few of the other families.
std::vector<juce::String> knobs (std::initializer_list<const char*> keys)
{
    // The prefix is the one coloursOf puts before a knob's key, so these names can be compared
    // with its map directly: the key "noise" becomes "K:noise".
    std::vector<juce::String> names;
    for (auto* key : keys)
        names.push_back (juce::String ("K:") + key);
    return names;
}

// The left operand is taken by value, so appending leaves the caller's list alone. The order of
// the result does not matter, because the expected names are turned into a set before they are
// compared.
std::vector<juce::String> operator+ (std::vector<juce::String> a, const std::vector<juce::String>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A stepper has two colours in the theme, one for its strip and one for its value: "octave" gives
// "D:octave" and "D:octaveVal". A group that recolours just one of them fails the exact
// comparison.
std::vector<juce::String> stepper (const char* key) { return { juce::String ("D:") + key, juce::String ("D:") + key + "Val" }; }

// Six names for one envelope, five knobs and the graph; n counts from 1. The arrow is left out on
// purpose: a group choice must not change it, and its "arrow env1" entry in the difference would
// fail the test.
std::vector<juce::String> envelope (int n)
{
    const auto e = "env" + juce::String (n);
    return { "K:" + e + "Attack", "K:" + e + "Decay", "K:" + e + "Sustain", "K:" + e + "Release", "K:" + e + "Depth",
             "E:" + e + "Graph" };
}

// Four knobs and the button row; n counts from 1. The "lfo preview" entry is missing because the
// preview keeps its source's colour when the group is recoloured.
std::vector<juce::String> lfo (int n)
{
    const auto l = "lfo" + juce::String (n);
    return { "K:" + l + "Speed", "K:" + l + "Depth", "K:" + l + "Phase", "K:" + l + "Exp", "B:" + l + "Btn" };
}

// The follower's knobs, its source line, its arrow and its display.
std::vector<juce::String> waveFollower (int i)
{
    // The theme keys count followers from 1, while the names made up by coloursOf count from 0,
    // and the router's sources for them begin at 28. For i = 1 that gives "K:wf2Depth", "S:29" and
    // "arrow wf1".
    const auto n = juce::String (i + 1), k = juce::String (i);
    return { "K:wf" + n + "Depth", "K:wf" + n + "Smooth", "S:" + juce::String (28 + i), "arrow wf" + k,
             "arrow text wf" + k, "wf display " + k };
}

// Allowing a diff to be printed as one line.
juce::String joined (const std::set<juce::String>& names)
{
    juce::StringArray list;
    for (const auto& n : names)
        list.add (n);
    return list.joinIntoString (", ");
}
} // namespace

// Catches the pop-up that a right-click opens, picks colours in it and counts the theme rewrites
// that follow. A test calls choose, turns the message loop where a change is deferred, and then
// reads savesSinceChoice or compares two coloursOf maps.
class ColourGroups : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The launcher is shared by all colour pop-ups and gets the finished component, so taking
        // ownership here keeps it off the screen and lets the test operate it. The lambda captures
        // this fixture, which is why TearDown has to clear it.
        ColourPicker::launcher = [this] (std::unique_ptr<juce::Component> c, juce::Rectangle<int>, juce::Component*)
        {
            popup = std::move (c);
        };
    }

    void TearDown() override
    {
        // The panel goes before the base class tears down the rest, and the launcher is cleared
        // because it is static and would otherwise keep a pointer to a fixture that no longer
        // exists.
        popup.reset();
        ColourPicker::launcher = nullptr;
        EditorFixture::TearDown();
    }

    // A right-click at a point of a control, as the colour pop-ups open.
    static void rightClick (juce::Component& c, juce::Point<float> at)
    {
        // The event is handed straight to the control, bypassing the window system, so the
        // launcher has already filled popup when this returns. The press point and the current
        // point are the same, which makes it a click and not a drag.
        c.mouseDown (testsupport::mouseEvent (c, at, at, testsupport::rightButton));
    }

    // The right-click's pop-up switched to Group; then the user picks a colour in it.
    void chooseGroupColour (juce::Colour c)
    {
        // The cast is null both when nothing opened and when the plain selector opened. The
        // assertion then leaves just this helper, not the test that called it.
        auto* panel = dynamic_cast<GroupColourPickerPanel*> (popup.get());
        ASSERT_NE (panel, nullptr) << "no group pop-up opened";
        panel->getGroupButton().onClick();
        testsupport::pumpMessages (5);         // what the switch to Group applied, deferred parts too
        // Sampled after the switch to Group and its deferred work, so savesSinceChoice counts what
        // the pick itself causes and not what the switch applied.
        saves = editor->themeSaves;
        panel->getSelector().setCurrentColour (c, juce::sendNotification);
        // The selector reports its change asynchronously; dispatching it here runs the colour
        // callbacks before the helper returns, without turning the message loop. Steps that those
        // callbacks post are still waiting afterwards.
        panel->getSelector().dispatchPendingMessages();
    }

    // The panel is used as it opens, without touching its Group button, so the colour goes to the
    // clicked control alone. As nothing is switched first, the save count can be sampled right
    // before the pick.
    void chooseIndividualColour (juce::Colour c)
    {
        auto* panel = dynamic_cast<GroupColourPickerPanel*> (popup.get());
        ASSERT_NE (panel, nullptr) << "no group pop-up opened";
        saves = editor->themeSaves;
        panel->getSelector().setCurrentColour (c, juce::sendNotification);
        panel->getSelector().dispatchPendingMessages();
    }

    // Measured from the sample taken just before the last pick. The number can still grow when the
    // message loop turns, because a deferred recolouring saves again.
    int savesSinceChoice() const { return editor->themeSaves - saves; }

    // A colour chosen in the pop-up that a right-click near a control's bottom right corner opens;
    // a control that was never laid out gets a size first.
    void choose (juce::Component& control, juce::Colour c, bool group)
    {
        // With the previous pop-up gone, a right-click that opens nothing leaves popup null and
        // trips an assertion; otherwise the old panel would be used again and the wrong control
        // recoloured.
        popup.reset();
        if (control.getWidth() == 0 || control.getHeight() == 0)
            control.setBounds (0, 0, 40, 60);
        // A control of 40 by 60 is clicked at (38, 58). Without the size given above, a control of
        // zero size would be clicked at (-2, -2), outside itself.
        rightClick (control, { (float) control.getWidth() - 2.0f, (float) control.getHeight() - 2.0f });
        if (group)
            chooseGroupColour (c);
        else if (dynamic_cast<GroupColourPickerPanel*> (popup.get()) != nullptr)
            chooseIndividualColour (c);
        else
        {
            // A control that belongs to no group, such as the Macro's arrow, opens the plain
            // selector, which has no Group button. It is reached when group is false and the
            // pop-up is not a group panel.
            auto* selector = dynamic_cast<DismissableColourSelector*> (popup.get());
            ASSERT_NE (selector, nullptr) << "no colour pop-up opened";
            saves = editor->themeSaves;
            selector->setCurrentColour (c, juce::sendNotification);
            selector->dispatchPendingMessages();
        }
    }

    // Every colour the theme file names, by prefix and key, and the colours of the source controls
    // it does not name; a diff of two of these is what a colour choice changed.
    using Colours = std::map<juce::String, juce::uint32>;

    static Colours coloursOf (ZelnEditor& e)
    {
        Colours colours;
        // The text is built from the controls as they are now, not read from the disk, so a colour
        // that was applied but not yet saved is in the map too. Lines that do not parse as a
        // colour are skipped.
        for (const auto& text : ThemeFile::splitLines (e.buildThemeText()))
            if (const auto line = ThemeFile::parseLine (text))
                colours[ThemeFile::prefixOf (line->family) + line->key] = line->argb;

        // An arrow's source colour and its text colour are kept under separate names, because a
        // change may reach one without the other, and the difference should tell which.
        auto arrow = [&colours] (const juce::String& name, ModArrowButton& a)
        {
            colours["arrow " + name] = a.sourceColour.getARGB();
            colours["arrow text " + name] = a.findColour (juce::TextButton::textColourOffId).getARGB();
        };
        arrow ("env1", e.env1Strip.arrow);
        arrow ("env2", e.env2Strip.arrow);
        for (auto& strip : e.modules.get<EnvelopeModule>().strips)
            arrow ("env" + strip->suffix, strip->arrow);
        arrow ("action", e.modules.get<ActionModule>().arrow);
        arrow ("macro", e.modules.get<MacroModule>().arrow);
        for (int i = 0; i < ZelnEditor::numSources; ++i)
            arrow ("source" + juce::String (i), e.modules.get<SourceModule>().devices[(size_t) i].arrow);
        for (int i = 0; i < ZelnEditor::numStepSeqs; ++i)
            arrow ("ss" + juce::String (i), e.modules.get<StepSeqModule>().arrows[(size_t) i]);
        for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
        {
            arrow ("wf" + juce::String (i), e.modules.get<WaveFollowerModule>().arrows[(size_t) i]);
            colours["wf display " + juce::String (i)] = e.modules.get<WaveFollowerModule>().displays[(size_t) i]->colour.getARGB();
        }
        // lfoStrip counts from 1 but the names count from 0, so "lfo preview 0" is the display of
        // LFO 1.
        for (int n = 0; n < ZelnEditor::numLfoStrips; ++n)
            colours["lfo preview " + juce::String (n)] = e.lfoStrip (n + 1).display.colour.getARGB();
        return colours;
    }

    // The names whose colour differs, and what they all changed to.
    static std::set<juce::String> changed (const Colours& before, const Colours& after, juce::Colour c)
    {
        // Both maps must hold the same names, since before.at throws for one that is only in the
        // later map. A control that already had the chosen colour does not count as changed, so
        // each choice needs a colour that is new to the controls it should reach.
        std::set<juce::String> names;
        for (const auto& [name, argb] : after)
            if (before.at (name) != argb)
            {
                EXPECT_EQ (argb, c.getARGB()) << name;
                names.insert (name);
            }
        return names;
    }

    static juce::String themeOnDisk() { return ThemeFile::getThemeFile().loadFileAsString(); }

    // The name of the group whose table lists the control; empty when none does.
    static juce::String groupOf (ZelnEditor& e, const juce::Component& control)
    {
        // Controls are compared by address, and the first group that lists one wins. The pop-ups
        // also serve groups that this table does not hold, so an empty name does not mean that a
        // control has no group.
        for (const auto& g : e.colourGroupTable())
            for (const auto& m : g.members)
                if (m.control == &control)
                    return g.name;
        return {};
    }

    // The turn of the message loop that runs what a colour choice posted, as runDispatchLoopUntil (10) would.
    static void turnTheMessageLoop() { testsupport::pumpMessages (10); }

    static juce::Point<float> stripPoint (KnobController& knob)
    {
        return { 0.5f * (float) knob.getWidth(), (float) knob.getHeight() - 2.0f };
    }

    // Owned by the fixture from the moment the launcher passes it on; its dynamic type tells
    // whether a group panel or the plain selector opened.
    std::unique_ptr<juce::Component> popup;
    // The editor's count of theme rewrites just before the last pick, which savesSinceChoice
    // subtracts.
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
    // These callbacks also take an index, so one function can serve several like groups. They have
    // a different type from the plain ones and need a list of their own.
    std::vector<void (ZelnEditor::*) (int, juce::Colour)> holding;
    // The list and the callback are both deduced, so one lambda fills either vector. The linear
    // search replaces a std::set, which would need an ordering that member pointers lack.
    auto addOnce = [] (auto& list, auto callback)
    {
        if (std::find (list.begin(), list.end(), callback) == list.end())
            list.push_back (callback);
    };
    // A module record serves its groups through one callback of its own, which a group of
    // several like ones calls with its index.
    size_t ownCallbacks = 0;
    for (const auto& record : e.modules)
    {
        std::vector<ZelnEditor::ColourGroup> own;
        record->addColourGroups (own);
        // A record adds one here however many groups it contributes, so a module with three groups
        // still counts as a single callback in the sum of 24.
        ownCallbacks += own.empty() ? 0 : 1;
    }
    for (const auto& g : groups)
    {
        names.insert (g.name);
        // A group served by its module's own callback must leave the two editor callbacks null, so
        // that there is one way to recolour it. It joins neither list, as its record was already
        // counted above.
        if (g.recolourWith != nullptr)
            EXPECT_TRUE (g.recolour == nullptr && g.recolourHolding == nullptr) << g.name;
        else if (g.recolour != nullptr)
            addOnce (plain, g.recolour);
        else
            addOnce (holding, g.recolourHolding);
        EXPECT_FALSE (g.members.empty()) << g.name;
        for (const auto& m : g.members)
        {
            // The table holds pointers to the group name and callback inside each control. Reading
            // through them shows that the wiring reached the control itself, which is where the
            // right-click looks.
            EXPECT_EQ (*m.colourGroup, g.name);
            EXPECT_NE (*m.onGroupColour, nullptr) << g.name;
        }
    }
    // The two counts together rule out duplicates: 31 entries with 31 different names means that
    // no two groups share a name.
    EXPECT_EQ (groups.size(), 31u);
    EXPECT_EQ (names.size(), 31u);
    EXPECT_EQ (plain.size() + holding.size() + ownCallbacks, 24u);
    EXPECT_TRUE (names.count ("WaveFollower2") == 1 && names.count ("LFO 8") == 1 && names.count ("ENV 2") == 1);

    EXPECT_EQ (e.pitchKnob.colourGroup, "Pitch/Gain");
    EXPECT_EQ (e.octaveButton.colourGroup, "Transform");
    EXPECT_EQ (e.modules.get<VoicesModule>().voices.colourGroup, "Oscillator");
    EXPECT_EQ (e.modules.get<ActionModule>().arrow.colourGroup, "Action");
    EXPECT_EQ (e.magnetMacros[ZelnEditor::downUp].knob.colourGroup, "Magnet Motion");
    EXPECT_EQ (e.magnetKnobs[ZelnEditor::fx].colourGroup, "Magnet Shape");
    EXPECT_EQ (e.lfoStrip (5).buttons.colourGroup, "LFO 5");
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().displays[1]->colourGroup, "WaveFollower1");
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[7].colourGroup, "StepSeq8");
    // Building the editor with all its modules reads the theme once; a module that loaded it again
    // for itself would raise this count.
    EXPECT_EQ (e.themeLoads, 1);
}

TEST_F (ColourGroups, EveryControlTheThemeNamesRewritesItOthersDoNot)
{
    auto& e = open();
    // An empty callback is skipped and counts as no save. That suits a control the theme does not
    // name, which may have no callback at all, while in the saving list an empty one fails, since
    // 1 is expected there.
    const auto savesAfter = [&e] (const std::function<void()>& callback)
    {
        const auto before = e.themeSaves;
        if (callback)
            callback();
        return e.themeSaves - before;
    };

    // Pointers to the controls' own callbacks are kept, so what runs is what the editor wired and
    // not a copy. The text serves to name the control when a check fails.
    std::vector<std::pair<juce::String, std::function<void()>*>> saving {
        { "Pitch", &e.pitchKnob.onColourChanged },
        { "filter Dry/Wet", &e.filterDryWetKnob.onColourChanged },
        { "extra filter Formant", &e.modules.get<ExtraFilterModule>().formant.onColourChanged },
        { "Glide", &e.modules.get<MonoModule>().glide.onColourChanged },
        { "Macro", &e.modules.get<MacroModule>().knob.onColourChanged },
        { "FX macro", &e.magnetMacros[ZelnEditor::fx].knob.onColourChanged },
        { "Straight M", &e.straightMKnob.onColourChanged },
        { "selected Feedback", &e.magnetKnobs[ZelnEditor::feedback].onColourChanged },
        { "Action Smooth", &e.modules.get<ActionModule>().smooth.onColourChanged },
        { "Main Vol", &e.modules.get<MainVolModule>().volume.onColourChanged },
        { "Scrub", &e.modules.get<LooperModule>().scrub.onColourChanged },
        { "Flip Pan", &e.flipPanKnob.onColourChanged },
        { "LFO 8 Exponential", &e.lfoStrip (8).expKnob.onColourChanged },
        { "LFO 3 buttons", &e.lfoStrip (3).buttons.onColourChanged },
        { "step seq 7 Smooth", &e.modules.get<StepSeqModule>().smoothKnobs[7].onColourChanged },
        { "step seq 7 buttons", &e.modules.get<StepSeqModule>().buttons[7].onColourChanged },
        { "step seq 0 display", &e.modules.get<StepSeqModule>().displays[0].onColourChanged },
        { "wave follower 3 Smooth", &e.modules.get<WaveFollowerModule>().smoothKnobs[2].onColourChanged },
        { "Octave", &e.octaveButton.onColourChanged },
        { "Voices", &e.modules.get<VoicesModule>().voices.onColourChanged },
        { "delay Time", &e.modules.get<DelayModule>().time.onColourChanged },
        { "ENV 2 Depth", &e.env2Strip.depthKnob.onColourChanged },
        { "ENV 1 graph", &e.env1Strip.graph.onColourChanged },
    };
    for (auto* knob : { &e.pan12Knob, &e.pan12DetuneKnob, &e.panSplitKnob, &e.splitDetuneKnob, &e.oct2UpKnob,
                        &e.oct2DetuneKnob })
        saving.push_back ({ "Pan/Oct " + knob->knob.name, &knob->onColourChanged });
    // These strips are made by the envelope module and are ENV 3 onwards, so strips[0] is ENV 3.
    // ENV 1 and ENV 2 are members of the editor and are listed by hand above.
    for (auto& strip : e.modules.get<EnvelopeModule>().strips)
    {
        for (auto* knob : { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob,
                            &strip->depthKnob })
            saving.push_back ({ "ENV " + strip->suffix + " " + knob->knob.name, &knob->onColourChanged });
        saving.push_back ({ "ENV " + strip->suffix + " graph", &strip->graph.onColourChanged });
    }
    for (int i = 0; i < ZelnEditor::numExtraOscs; ++i)
    {
        auto& osc = e.modules.get<ExtraOscModule>().oscs[(size_t) i];
        for (auto* knob : { &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob })
            saving.push_back ({ "extra osc " + juce::String (i) + " " + knob->knob.name, &knob->onColourChanged });
        saving.push_back ({ "extra osc " + juce::String (i) + " Octave", &osc.octaveButton.onColourChanged });
    }
    // Exactly one rewrite each: none would lose the colour when the editor closes, and two would
    // mean that the callback is wired twice or saves by two routes.
    for (auto [name, callback] : saving)
        EXPECT_EQ (savesAfter (*callback), 1) << name;

    // Controls the theme does not name, and the source Depth knobs, which always show their source's colour.
    std::vector<std::pair<juce::String, std::function<void()>*>> silent;
    for (int i = 0; i < ZelnEditor::numSources; ++i)
        silent.push_back ({ "source depth " + juce::String (i), &e.modules.get<SourceModule>().depthKnobs[(size_t) i].onColourChanged });
    auto& recorders = e.modules.get<MotionRecorderModule>();
    for (int i = 0; i < ZelnEditor::numMotionRecorders; ++i)
    {
        silent.push_back ({ "motion speed " + juce::String (i), &recorders.speedKnobs[(size_t) i].onColourChanged });
        silent.push_back ({ "motion depth " + juce::String (i), &recorders.depthKnobs[(size_t) i].onColourChanged });
    }
    // The Main Vol knob of an extra oscillator is silent, although the four other knobs of the
    // same oscillator and its Octave stepper are in the saving list above.
    for (int i = 0; i < ZelnEditor::numExtraOscs; ++i)
        silent.push_back ({ "extra osc Main Vol " + juce::String (i), &e.modules.get<ExtraOscModule>().oscs[(size_t) i].mainVolKnob.onColourChanged });
    for (auto [name, callback] : silent)
        EXPECT_EQ (savesAfter (*callback), 0) << name;
}

// Cutoff: Group recolours the eight filter knobs, Individual Cutoff alone; each rewrites the theme once.
TEST_F (ColourGroups, GroupOnCutoffRecoloursTheFilterIndividualOnlyCutoff)
{
    auto& e = openShown();
    const auto filter = knobs ({ "cutoff", "reso", "drive", "morph", "slope", "vowel", "formantShift", "dryWet" });

    auto before = coloursOf (e);
    choose (e.filterCutoffKnob, red, true);
    // The comparison is exact in both directions: a filter knob that kept its colour fails it, and
    // so does a control outside the filter that changed.
    EXPECT_EQ (changed (before, coloursOf (e), red), std::set<juce::String> (filter.begin(), filter.end()));
    EXPECT_EQ (savesSinceChoice(), 1);

    // The map is read again because the filter is red by now; against the first map, all eight
    // knobs would still count as changed. Blue also differs from the colour that the selector was
    // left at.
    before = coloursOf (e);
    choose (e.filterCutoffKnob, juce::Colours::blue, false);
    EXPECT_EQ (changed (before, coloursOf (e), juce::Colours::blue), std::set<juce::String> { "K:cutoff" });
    EXPECT_EQ (savesSinceChoice(), 1);
    // The file is compared with the text built from the live controls, so the one save must have
    // come after the last colour was applied.
    EXPECT_EQ (themeOnDisk(), e.buildThemeText());
}

// An arrow or an LFO preview calls only the group's callback, so those groups save themselves; a
// member with a colour-changed callback of its own saves once more after it.
TEST_F (ColourGroups, GroupChoicesOnEveryMemberKindRewriteTheTheme)
{
    auto& e = open();
    struct Case { const char* what; juce::Component* member; int saves; };
    // The count is the group callback's own save plus that of the clicked member. ENV 1 Attack has
    // both and gives 2; an arrow has just the group's and gives 1; Cutoff gives 1 because its
    // group callback leaves saving to the knob. The indices differ by kind: strips[2] is ENV 5,
    // while lfoStrip (3) is LFO 3.
    const Case cases[] {
        { "ENV 1 arrow", &e.env1Strip.arrow, 1 },
        { "ENV 5 arrow", &e.modules.get<EnvelopeModule>().strips[2]->arrow, 1 },
        { "Action arrow", &e.modules.get<ActionModule>().arrow, 1 },
        { "step seq 2 arrow", &e.modules.get<StepSeqModule>().arrows[1], 1 },
        { "LFO 3 preview", &e.lfoStrip (3).display, 1 },
        { "LFO 1 preview", &e.lfoStrips[0].display, 1 },
        { "Pan/Oct knob", &e.panSplitKnob, 1 },
        { "Cutoff knob", &e.filterCutoffKnob, 1 },
        { "extra osc 2 Octave", &e.modules.get<ExtraOscModule>().oscs[1].octaveButton, 1 },
        { "ENV 1 Attack", &e.env1Strip.attackKnob, 2 },
        { "LFO 3 buttons", &e.lfoStrip (3).buttons, 2 },
        { "ENV 7 graph", &e.modules.get<EnvelopeModule>().strips[4]->graph, 2 },
        { "wave follower 1 Depth", &e.modules.get<WaveFollowerModule>().depthKnobs[0], 2 },
    };
    for (size_t row = 0; row < std::size (cases); ++row)
    {
        // A colour the selector does not show yet, or it would report no change.
        const auto& c = cases[row];
        // The rows spread over the hue circle: row 0 has hue 0, row 1 about 0.077, row 12 about
        // 0.923. No two rows share a colour, so each pick is a real change for the selector.
        choose (*c.member, juce::Colour::fromHSV ((float) row / (float) std::size (cases), 0.7f, 0.8f, 1.0f), true);
        EXPECT_EQ (savesSinceChoice(), c.saves) << c.what;
        EXPECT_EQ (themeOnDisk(), e.buildThemeText()) << c.what;
    }
}

// A step sequencer's group recolours its arrow and leaves the colour of its source alone.
TEST_F (ColourGroups, TheStepSequencerGroupRecoloursItsArrowNotItsSource)
{
    auto& e = open();
    // Step sequencers take the router's sources from 20 on, so the one at index 2, used below, is
    // source 22.
    const auto source = processor->router.getSourceColour (22);
    choose (e.modules.get<StepSeqModule>().displays[2], red, true);
    EXPECT_EQ (e.modules.get<StepSeqModule>().arrows[2].findColour (juce::TextButton::textColourOffId), red);
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[2].barColour, red);
    EXPECT_EQ (processor->router.getSourceColour (22), source);
    // Nothing may have been written to the saved state for this source either; a stored colour
    // would come back with the project even though the router looks unchanged now.
    EXPECT_TRUE (stateProperty ("sourceColour_22").isVoid());

    // A new editor shows the arrow in its source's colour and the rest of the group as chosen.
    close();
    // The processor stays alive while the editor is closed, so the router still has the source
    // colour. The bars' red comes back by the other route, from the theme file.
    auto& reopened = open();
    EXPECT_EQ (reopened.modules.get<StepSeqModule>().arrows[2].sourceColour, source);
    EXPECT_EQ (reopened.modules.get<StepSeqModule>().displays[2].barColour, red);
}

// Group on a wave follower recolours its knobs, display and arrow, and its source.
TEST_F (ColourGroups, TheWaveFollowerCallbackStoresTheSourceColour)
{
    auto& e = open();
    const auto before = e.themeSaves;
    // The callback is called directly, without a pop-up or a clicked member, so the single save
    // checked below is the callback's own. Index 1 stands for source 29, as followers begin at 28.
    e.colourWaveFollower (1, red);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().depthKnobs[1].knob.stripColour, red);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().smoothKnobs[1].knob.stripColour, red);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().displays[1]->colour, red);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().arrows[1].sourceColour, red);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().arrows[1].findColour (juce::TextButton::textColourOnId), red);
    EXPECT_EQ (processor->router.getSourceColour (29), red);
    // Read as a signed int, an opaque colour is negative: 0xFFE53935 comes out as -1754827. The
    // cast to unsigned restores the same bits for the comparison with getARGB.
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_29"), red.getARGB());
    EXPECT_EQ (e.themeSaves, before + 1);
    // The neighbouring follower must keep its colour, which catches an index that is ignored or
    // off by one.
    EXPECT_NE (e.modules.get<WaveFollowerModule>().arrows[0].sourceColour, red);
}

TEST_F (ColourGroups, EveryArrowShowsItsSourcesColour)
{
    processor->router.setSourceColour (21, red);     // the wiring sets step sequencers teal again
    auto& e = open();
    // The router is asked anew on each call, so the same checks hold for the colours at opening
    // and again after sources have been recoloured.
    auto expectArrows = [&]
    {
        const auto& router = processor->router;
        EXPECT_EQ (e.env1Strip.arrow.sourceColour, router.getSourceColour (0));
        EXPECT_EQ (e.env2Strip.arrow.sourceColour, router.getSourceColour (1));
        for (int i = 0; i < ZelnEditor::numSpawnableEnvs; ++i)
            EXPECT_EQ (e.modules.get<EnvelopeModule>().strips[(size_t) i]->arrow.sourceColour, router.getSourceColour (14 + i)) << i;
        EXPECT_EQ (e.modules.get<MacroModule>().arrow.sourceColour, router.getSourceColour (12));
        // The sources are not numbered in one run: the first device is source 13 and the next
        // three are 40 to 42, so a formula such as 13 + i would be wrong here.
        const int sources[] = { 13, 40, 41, 42 };
        for (int i = 0; i < ZelnEditor::numSources; ++i)
        {
            EXPECT_EQ (e.modules.get<SourceModule>().devices[(size_t) i].arrow.sourceColour, router.getSourceColour (sources[i])) << i;
            EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[(size_t) i].knob.stripColour, router.getSourceColour (sources[i])) << i;
        }
        for (int i = 0; i < ZelnEditor::numStepSeqs; ++i)
            EXPECT_EQ (e.modules.get<StepSeqModule>().arrows[(size_t) i].sourceColour, router.getSourceColour (20 + i)) << i;
        for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
        {
            EXPECT_EQ (e.modules.get<WaveFollowerModule>().arrows[(size_t) i].sourceColour, router.getSourceColour (28 + i)) << i;
            EXPECT_EQ (e.modules.get<WaveFollowerModule>().displays[(size_t) i]->colour, router.getSourceColour (28 + i)) << i;
        }
        EXPECT_EQ (e.modules.get<ActionModule>().arrow.sourceColour, router.getSourceColour (32));
        // LFO 1 is source 2 and the others follow from 5 on, so LFO 2 is source 5 and LFO 8 is
        // source 11. The gap is why a table is used.
        const int lfoSources[] = { 2, 5, 6, 7, 8, 9, 10, 11 };
        for (int n = 0; n < ZelnEditor::numLfoStrips; ++n)
            EXPECT_EQ (e.lfoStrip (n + 1).display.colour, router.getSourceColour (lfoSources[n])) << n;
        EXPECT_EQ (e.modules.get<StepSeqModule>().arrows[3].findColour (juce::TextButton::textColourOffId), router.getSourceColour (23));
    };
    expectArrows();
    // This arrow belongs to source 21, which was made red before the editor opened. The comparison
    // with the router alone would pass with red as well, so the teal is checked by value.
    EXPECT_EQ (e.modules.get<StepSeqModule>().arrows[1].sourceColour, juce::Colour (0xFF44CCCC));

    // A theme that recoloured the arrows, and sources recoloured meanwhile: the source colours win.
    for (auto* arrow : { &e.modules.get<MacroModule>().arrow, &e.modules.get<ActionModule>().arrow, &e.env1Strip.arrow, &e.modules.get<StepSeqModule>().arrows[5] })
        ZelnEditor::showArrowColour (*arrow, juce::Colours::black);
    // LFO 7 is source 10, whose colour is not touched, so its display must go from black back to
    // the old one. The router change to source 9 below concerns LFO 6, which must take the new
    // yellow: one case of restoring and one of updating.
    e.lfoStrip (7).display.colour = juce::Colours::black;
    e.modules.get<SourceModule>().depthKnobs[2].knob.stripColour = juce::Colours::black;
    processor->router.setSourceColour (41, juce::Colours::yellow);
    processor->router.setSourceColour (9, juce::Colours::yellow);
    e.applySourceColours();
    expectArrows();
    // Source 41 is the device at index 2. Its knob was painted black and its source made yellow,
    // so this one control shows that the source wins over what was on the screen.
    EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[2].knob.stripColour, juce::Colours::yellow);
}

//==============================================================================
// The delay's Time stepper follows its group one message-loop turn later and saves the
// theme again then, so the file ends up with the stepper's new colours.
TEST_F (ColourGroups, GroupOnTheDelayTimeStepperRecoloursItOneTurnLaterThenSaves)
{
    auto& e = open();
    auto& delay = e.modules.get<DelayModule>();
    auto& stepper = delay.time;
    stepper.setBounds (0, 0, 30, 52);
    const auto stepperBefore = stepper.stripColour;
    rightClick (stepper, { 15.0f, 50.0f });
    // The helper turns the message loop before the pick but not after it, so the stepper's posted
    // step is still waiting during the checks that follow.
    chooseGroupColour (red);

    for (auto* knob : { &delay.feedback, &delay.mix, &delay.milliseconds, &delay.pingPong, &delay.phaseInv, &delay.filter })
        EXPECT_EQ (knob->knob.stripColour, red) << knob->knob.name;
    // The stepper must still have its old colour here, although it is the control that was
    // clicked; the six knobs of its group have already changed.
    EXPECT_EQ (stepper.stripColour, stepperBefore);
    EXPECT_EQ (savesSinceChoice(), 1);        // the stepper's own save, with its old colours

    turnTheMessageLoop();
    EXPECT_EQ (stepper.stripColour, red);
    EXPECT_EQ (stepper.valueColour, red);
    // The second save comes from the posted step. Without it the file would keep the stepper's old
    // colours, since the first save was written before they changed.
    EXPECT_EQ (savesSinceChoice(), 2);
}

// Run under AddressSanitizer: the posted step must find the editor gone and do nothing.
TEST_F (ColourGroups, AnEditorClosedBeforeTheTurnIsLeftAlone)
{
    auto& e = open();
    // Called directly, this recolours the knobs and leaves the stepper's step in the message
    // queue. The editor is then closed before the queue runs, and the pump delivers the step with
    // no editor there.
    e.colourDelay (red);
    close();
    testsupport::pumpMessages (20);

    auto& again = open();
    // The late step must not have reached the next editor or written red for the stepper into the
    // theme that this editor loads.
    EXPECT_NE (again.modules.get<DelayModule>().time.stripColour, red);
}


// A Group colour chosen on one member of each group, through its real pop-up: exactly the group's
// listed members change (the assign arrows and LFO previews of the ENV, Action and LFO groups keep
// their source colours), and the theme file holds the new colours once the loop has turned.
TEST_F (ColourGroups, AGroupColourRecoloursExactlyItsMembersForAllThirtyOneGroups)
{
    auto& e = open();
    using P = ZelnEditor;
    struct Case
    {
        const char* group;
        // A function and not a reference, so the table names controls without holding on to an
        // editor. The lambdas spell out their return type because a deduced one would try to copy
        // the component.
        std::function<juce::Component& (ZelnEditor&)> member;
        // The complete list of names that may change, in the form coloursOf uses. A name missing
        // here fails the test just as one too many does.
        std::vector<juce::String> recoloured;
    };
    // One row for each group in the editor's table. The clicked members vary between knobs,
    // steppers, arrows, graphs, button rows and displays, so each kind's way to the group callback
    // is used. Step sequencers, extra oscillators and ENV 3 to 8 open group pop-ups as well, but
    // they are not in this table and have no row.
    const std::vector<Case> cases {
        { "Global Speed/Depth", [] (P& x) -> juce::Component& { return x.allKnob; },
          knobs ({ "magSpeedScale", "lfoSpeedScale", "lfoDepthScale", "envSpeedScale", "envDepthScale", "allSpeed",
                   "allDepth", "allSpeedDepth" }) },
        { "Sub Osc", [] (P& x) -> juce::Component& { return x.subSourceKnob; }, knobs ({ "subMix", "sub2Mix", "subSource" }) },
        { "Compressor", [] (P& x) -> juce::Component& { return x.modules.get<SaturatorModule>().mix; },
          knobs ({ "tanhDrive", "tanhMix" }) },
        { "Pitch/Gain", [] (P& x) -> juce::Component& { return x.volumeKnob; }, knobs ({ "pitch", "gain" }) },
        { "Pan/Oct", [] (P& x) -> juce::Component& { return x.oct2DetuneKnob; },
          knobs ({ "pan12", "pan12Detune", "panSplit", "splitDetune", "oct2Up", "oct2Detune" }) },
        { "Transform", [] (P& x) -> juce::Component& { return x.octaveButton; },
          knobs ({ "phaseGlobal", "centerX", "zoomX", "warpX", "centerY", "zoomY" }) + stepper ("octave") },
        { "Waveform", [] (P& x) -> juce::Component& { return x.noiseKnob; }, knobs ({ "noise" }) },
        { "Oscillator", [] (P& x) -> juce::Component& { return x.modules.get<VoicesModule>().voices; },
          knobs ({ "detune", "spread" }) + stepper ("voices") },
        { "Filter", [] (P& x) -> juce::Component& { return x.filterCutoffKnob; },
          knobs ({ "cutoff", "reso", "drive", "morph", "slope", "vowel", "formantShift", "dryWet" }) },
        { "PreFilter", [] (P& x) -> juce::Component& { return x.pfResoKnob; },
          knobs ({ "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet" }) },
        { "Delay", [] (P& x) -> juce::Component& { return x.modules.get<DelayModule>().time; },
          knobs ({ "delayFb", "delayMix", "delayMs", "delayPP", "delayPhaseInv", "delayFilter" }) + stepper ("delayTime") },
        { "Reverb", [] (P& x) -> juce::Component& { return x.modules.get<ReverbModule>().dryWet; },
          knobs ({ "reverbSize", "reverbPreDelay", "reverbDamp", "reverbMix" }) },
        { "Chorus", [] (P& x) -> juce::Component& { return x.modules.get<ChorusModule>().rate; },
          knobs ({ "chorusAmt", "chorusDetune", "chorusRate", "chorusFilter" }) },
        { "ExtraFilter", [] (P& x) -> juce::Component& { return x.modules.get<ExtraFilterModule>().formant; },
          knobs ({ "efCutoff", "efReso", "efDrive", "efMorph", "efSlope", "efDryWet", "efVowel", "efFormantShift" }) },
        { "Action", [] (P& x) -> juce::Component& { return x.modules.get<ActionModule>().arrow; },
          knobs ({ "attraction", "repulsion", "friction", "actionDepth", "actionSmooth" }) },
        { "WaveFollower0", [] (P& x) -> juce::Component& { return x.modules.get<WaveFollowerModule>().depthKnobs[0]; }, waveFollower (0) },
        { "WaveFollower1", [] (P& x) -> juce::Component& { return *x.modules.get<WaveFollowerModule>().displays[1]; }, waveFollower (1) },
        { "WaveFollower2", [] (P& x) -> juce::Component& { return x.modules.get<WaveFollowerModule>().arrows[2]; }, waveFollower (2) },
        { "Magnet Shape", [] (P& x) -> juce::Component& { return x.magnetMacros[P::fx].knob; },
          knobs ({ "magForce", "magSize", "magPolarity", "magShape", "magResolution", "magPhase", "magUnfold", "magBend",
                   "magFx", "magMacroForce", "magMacroSize", "magMacroPolarity", "magMacroShape", "magMacroResolution",
                   "magMacroPhase", "magMacroUnfold", "magMacroBend", "magMacroFx" }) },
        { "Magnet Motion", [] (P& x) -> juce::Component& { return x.magnetMacros[P::speed].knob; },
          knobs ({ "magSpeed", "magUpDown", "magLeftRight", "magDelay", "magFeedback", "magMacroSpeed", "magMacroUpDown",
                   "magMacroLeftRight", "magMacroDelay", "magMacroFeedback" }) },
        { "Magnet Global", [] (P& x) -> juce::Component& { return x.modules.get<MacroMacroModule>().knob; },
          knobs ({ "straighten", "magZoom", "magCenter", "magAbsolute", "macroMacro" }) },
        { "ENV 1", [] (P& x) -> juce::Component& { return x.env1Strip.arrow; }, envelope (1) },
        { "ENV 2", [] (P& x) -> juce::Component& { return x.env2Strip.graph; }, envelope (2) },
        { "LFO 1", [] (P& x) -> juce::Component& { return x.lfoStrips[0].speedKnob; }, lfo (1) },
        { "LFO 2", [] (P& x) -> juce::Component& { return x.lfoStrips[1].buttons; }, lfo (2) },
        { "LFO 3", [] (P& x) -> juce::Component& { return x.lfoStrip (3).display; }, lfo (3) },
        { "LFO 4", [] (P& x) -> juce::Component& { return x.lfoStrip (4).expKnob; }, lfo (4) },
        { "LFO 5", [] (P& x) -> juce::Component& { return x.lfoStrip (5).buttons; }, lfo (5) },
        { "LFO 6", [] (P& x) -> juce::Component& { return x.lfoStrip (6).display; }, lfo (6) },
        { "LFO 7", [] (P& x) -> juce::Component& { return x.lfoStrip (7).phaseKnob; }, lfo (7) },
        { "LFO 8", [] (P& x) -> juce::Component& { return x.lfoStrip (8).depthKnob; }, lfo (8) },
    };

    std::set<juce::String> tableNames, caseNames;
    for (const auto& g : e.colourGroupTable())
        tableNames.insert (g.name);
    for (const auto& c : cases)
        caseNames.insert (c.group);
    // A group that is added to the editor's table without a row here fails at this point, as does
    // a row whose group was renamed or removed.
    EXPECT_EQ (caseNames, tableNames);

    std::map<juce::String, juce::Colour> chosen;
    for (size_t row = 0; row < cases.size(); ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE (c.group);
        // With 31 rows the hue moves by about 0.032 each time, so a group's new colour differs
        // from those given to the groups before it and no member is missed for already having it.
        const auto colour = juce::Colour::fromHSV ((float) row / (float) cases.size(), 0.7f, 0.8f, 1.0f);
        auto& member = c.member (e);
        // Checked before the pick, because a control filed under another group would recolour that
        // group, and the difference would then point at the wrong fault.
        ASSERT_EQ (groupOf (e, member), c.group);
        chosen[c.group] = colour;

        const auto before = coloursOf (e);
        choose (member, colour, true);
        // Needed for the Delay's Time stepper, whose two colours and second save come one turn
        // later. Without the turn, "D:delayTime" and "D:delayTimeVal" would be missing from the
        // difference.
        turnTheMessageLoop();
        const std::set<juce::String> expected (c.recoloured.begin(), c.recoloured.end());
        const auto got = changed (before, coloursOf (e), colour);
        EXPECT_EQ (got, expected) << "changed: " << joined (got);
        EXPECT_EQ (themeOnDisk(), e.buildThemeText());
    }

    // The follower's colour is its source's: the router and the state have it too.
    const auto follower = chosen["WaveFollower1"];
    // Source 29 is 28 + 1, the follower at index 1. Reading it after the loop also shows that no
    // later group's choice overwrote it.
    EXPECT_EQ (processor->router.getSourceColour (29), follower);
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_29"), follower.getARGB());
}

// The theme file is the only store of these colours: whatever was chosen, on whatever kind of
// member, a new processor and editor that read the theme back after one loop turn show it.
TEST_F (ColourGroups, AnyColourChoiceIsShownByAFreshEditorLoadingTheTheme)
{
    using P = ZelnEditor;
    using Member = std::function<juce::Component& (P&)>;
    using Shown = std::function<juce::Colour (P&)>;
    // Turns a getter for a knob into a function that reads the knob's strip colour. The getter is
    // captured by value, because the returned function lives on in the table after this call ends.
    const auto knob = [] (auto get) -> Shown { return [get] (P& x) { return get (x).knob.stripColour; }; };
    const auto text = [] (const juce::Button& b) { return b.findColour (juce::TextButton::textColourOffId); };
    // The first function gives the control to click, the second the colour to read. In each group
    // case except the Delay Time stepper's the two are different members, so the test sees the
    // colour spread; the stepper is read itself because it changes late. The cases marked alone
    // read the clicked control or a button inside it.
    struct Case { const char* what; bool group; Member member; Shown shown; };
    const std::vector<Case> cases {
        { "Pan/Oct knob, group", true, [] (P& x) -> juce::Component& { return x.panSplitKnob; },
          knob ([] (P& x) -> KnobController& { return x.oct2UpKnob; }) },
        { "Pan/Oct knob, alone", false, [] (P& x) -> juce::Component& { return x.pan12Knob; },
          knob ([] (P& x) -> KnobController& { return x.pan12Knob; }) },
        { "ENV 5 knob, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<EnvelopeModule>().strips[2]->attackKnob; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<EnvelopeModule>().strips[2]->attackKnob; }) },
        { "ENV 6 knob, group", true, [] (P& x) -> juce::Component& { return x.modules.get<EnvelopeModule>().strips[3]->decayKnob; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<EnvelopeModule>().strips[3]->releaseKnob; }) },
        { "ENV 3 graph, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<EnvelopeModule>().strips[0]->graph; },
          [] (P& x) { return x.modules.get<EnvelopeModule>().strips[0]->graph.colour; } },
        { "ENV 2 graph, group", true, [] (P& x) -> juce::Component& { return x.env2Strip.graph; },
          knob ([] (P& x) -> KnobController& { return x.env2Strip.depthKnob; }) },
        { "ENV 8 arrow, group", true, [] (P& x) -> juce::Component& { return x.modules.get<EnvelopeModule>().strips[5]->arrow; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<EnvelopeModule>().strips[5]->sustainKnob; }) },
        { "ENV 1 arrow, group", true, [] (P& x) -> juce::Component& { return x.env1Strip.arrow; },
          knob ([] (P& x) -> KnobController& { return x.env1Strip.attackKnob; }) },
        { "Action arrow, group", true, [] (P& x) -> juce::Component& { return x.modules.get<ActionModule>().arrow; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<ActionModule>().attraction; }) },
        { "Macro arrow, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<MacroModule>().arrow; },
          [] (P& x) { return x.modules.get<MacroModule>().arrow.sourceColour; } },
        { "LFO 8 preview, group", true, [] (P& x) -> juce::Component& { return x.lfoStrip (8).display; },
          knob ([] (P& x) -> KnobController& { return x.lfoStrip (8).speedKnob; }) },
        { "LFO 4 preview, alone", false, [] (P& x) -> juce::Component& { return x.lfoStrip (4).display; },
          [] (P& x) { return x.lfoStrip (4).display.colour; } },
        { "LFO 6 buttons, group", true, [] (P& x) -> juce::Component& { return x.lfoStrip (6).buttons; },
          knob ([] (P& x) -> KnobController& { return x.lfoStrip (6).phaseKnob; }) },
        { "LFO 1 buttons, alone", false, [] (P& x) -> juce::Component& { return x.lfoStrips[0].buttons; },
          [text] (P& x) { return text (x.lfoStrips[0].buttons.noteSyncButton); } },
        { "Delay Time stepper, group", true, [] (P& x) -> juce::Component& { return x.modules.get<DelayModule>().time; },
          [] (P& x) { return x.modules.get<DelayModule>().time.valueColour; } },
        { "Voices stepper, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<VoicesModule>().voices; },
          [] (P& x) { return x.modules.get<VoicesModule>().voices.stripColour; } },
        { "extra osc 2 stepper, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<ExtraOscModule>().oscs[1].octaveButton; },
          [] (P& x) { return x.modules.get<ExtraOscModule>().oscs[1].octaveButton.stripColour; } },
        { "extra osc 4 knob, group", true, [] (P& x) -> juce::Component& { return x.modules.get<ExtraOscModule>().oscs[3].fmKnob; },
          [] (P& x) { return x.modules.get<ExtraOscModule>().oscs[3].octaveButton.valueColour; } },
        { "step seq 3 row, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().buttons[2]; },
          [text] (P& x) { return text (x.modules.get<StepSeqModule>().buttons[2].stepCountButton); } },
        { "step seq 5 row, group", true, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().buttons[4]; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<StepSeqModule>().swingKnobs[4]; }) },
        { "step seq 7 bars, alone", false, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().displays[6]; },
          [] (P& x) { return x.modules.get<StepSeqModule>().displays[6].barColour; } },
        { "step seq 2 arrow, group", true, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().arrows[1]; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<StepSeqModule>().depthKnobs[1]; }) },
        { "step seq 6 bars, group: its Speed", true, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().displays[5]; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<StepSeqModule>().speedKnobs[5]; }) },
        { "step seq 8 arrow, group: its bars", true, [] (P& x) -> juce::Component& { return x.modules.get<StepSeqModule>().arrows[7]; },
          [] (P& x) { return x.modules.get<StepSeqModule>().displays[7].barColour; } },
        { "wave follower 3 display, group", true, [] (P& x) -> juce::Component& { return *x.modules.get<WaveFollowerModule>().displays[2]; },
          knob ([] (P& x) -> KnobController& { return x.modules.get<WaveFollowerModule>().smoothKnobs[2]; }) },
        { "magnet FX macro, alone", false, [] (P& x) -> juce::Component& { return x.magnetMacros[P::fx].knob; },
          knob ([] (P& x) -> KnobController& { return x.magnetMacros[P::fx].knob; }) },
    };

    for (size_t row = 0; row < cases.size(); ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE (c.what);
        const auto colour = juce::Colour::fromHSV ((float) row / (float) cases.size(), 0.6f, 0.9f, 1.0f);
        // Each row opens an editor of its own, on the processor that the row before left behind.
        // The theme file is not reset between rows, so earlier choices are still in it and each
        // row has a hue of its own.
        choose (c.member (open()), colour, c.group);
        turnTheMessageLoop();
        // Checked first in the editor where the colour was chosen. If this passes and the check in
        // the new editor fails, the colour was applied but not saved or not read back.
        EXPECT_EQ (c.shown (*editor), colour);

        close();
        // The old processor takes its state and its router's colours with it, so the theme file is
        // the one way left for the colour to come back. The editor has to be closed first, since
        // it works on the processor being replaced.
        processor = std::make_unique<ZelnProcessor>();
        EXPECT_EQ (c.shown (open()), colour);
        close();
    }
}

} // namespace ColourGroupsTests
