/*
 * Puts a changed or saved state back into an editor and checks that the rack, the controls and the
 * processor agree on it afterwards. A typical test takes the full state as a tree, edits the spawn
 * order or a parameter's child in it, restores it and reads the result back. restoreFullState has
 * its effect by the time it returns, whereas testsupport::load leaves the rack to the editor's
 * next timerCallback, so the host tests call that before checking. The order travels as two
 * comma-separated lists matched by position, one of module codes and one of indices.
 */
#include "EditorFixture.h"
#include "editor/RackState.h"
#include "processor/ParamCache.h"
#include "support/StateChunks.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/SettingsModule.h"
#include "editor/modules/VoicesModule.h"

namespace FullRestoreTests
{

// Restoring a whole state into an open editor: the preset path (restoreFullState) and the
// host path (setStateInformation, then the tick's hand-off).

class FullRestore : public EditorFixture
{
protected:
    // The current state with the given spawn order; an order of nullptr removes it.
    juce::ValueTree stateWithOrder (const char* codes, const char* indices)
    {
        auto state = processor->getFullState();
        if (codes == nullptr)
        {
            // Both lists go together, so no indices are left behind without codes. The indices
            // argument is ignored here.
            state.removeProperty ("spawnOrder", nullptr);
            state.removeProperty ("spawnExtraIdx", nullptr);
        }
        else
        {
            // An empty string still sets the property, which keeps an empty order distinct from a
            // missing one.
            state.setProperty ("spawnOrder", codes, nullptr);
            state.setProperty ("spawnExtraIdx", indices, nullptr);
        }
        return state;
    }
};

TEST_F (FullRestore, RebuildsTheRackFromTheStoredOrder)
{
    struct Case { const char* codes; const char* indices; const char* rackCodes; const char* rackIndices; };
    // An empty token still uses up its index. In the last row L is the fourth code and gets the 9,
    // so it drops out; were the gap closed first, L would get a 0 and stay. An index of -1 differs
    // from 9: it asks for a free LFO instead of dropping the entry.
    const Case cases[] {
        { "C,L,R,L", "0,2,0,-1", "C,L,R,L", "0,2,0,0" },     // LFO 5 (index 2), then the lowest free: LFO 3
        { "6,7", "1,2", "S,6", "0,1" },                      // devices are taken in turn, whatever was stored
        { "I,V,,L,D", "0,0,0,9,0", "D", "0" },               // unknown codes, empty tokens and a bad index drop out
    };
    for (const auto& c : cases)
    {
        auto& e = openAndTick();
        e.restoreFullState (stateWithOrder (c.codes, c.indices));
        EXPECT_EQ (e.rack.order.codesText(), c.rackCodes) << c.codes;
        EXPECT_EQ (e.rack.order.indicesText(), c.rackIndices) << c.codes;
        // The order read back is the cleaned one, "S,6" and not the "6,7" that was passed in, so
        // entries that dropped out don't return with the next save.
        EXPECT_EQ (stateProperty ("spawnOrder").toString(), c.rackCodes) << c.codes;
        // Both flags have to be down again when restoreFullState returns, since no tick runs in
        // between.
        EXPECT_FALSE (processor->restoringState) << c.codes;
        EXPECT_FALSE (e.bulkUpdate) << c.codes;
        close();
    }
}

TEST_F (FullRestore, FreezeInTheOrderSwitchesTheStageOnWithoutAnEntry)
{
    auto& e = openAndTick();
    // Z has its own place and index in the stored order, yet only C may reach the rack.
    e.restoreFullState (stateWithOrder ("C,Z", "0,0"));
    EXPECT_EQ (e.rack.order.codesText(), "C");
    // freezeOn belongs to the effects chain, so blocks have to run before it is read. The
    // parameter alone would not show that the audio side followed.
    prepareAndProcessBlock();
    processBlocks (ZelnProcessor::restoreSilentBlocks);   // past the silence after a restore
    EXPECT_TRUE (processor->effectsChain.freezeOn.load());
    EXPECT_NEAR (plain ("freezeEnabled"), 1.0f, 1.0e-6f);
}

TEST_F (FullRestore, AnEmptyOrMissingOrderEmptiesTheRack)
{
    // The cast gives both list elements the type const char*; with a bare nullptr the list's
    // element type could not be deduced.
    for (const char* codes : { "", static_cast<const char*> (nullptr) })
    {
        // A null char pointer must not be streamed into a message, so each case gets a printable
        // label.
        const auto which = codes == nullptr ? "missing" : "empty";
        auto& e = openAndTick();
        // The rack is filled first, so that an empty result can only come from the restore.
        e.spawnModule (ModuleCode::chorus, 0);
        e.spawnModule (ModuleCode::lfo, 1);
        e.resized();
        auto state = stateWithOrder (codes, codes);
        state.getChildWithProperty ("id", "delayTime").setProperty ("value", 25.0, nullptr);
        e.restoreFullState (state);
        EXPECT_EQ (e.rack.order.count, 0) << which;
        EXPECT_FALSE (e.modules.get<ChorusModule>().amount.isVisible()) << which;
        // The state was taken while the chorus was spawned, so the effect has to go off because
        // the order lacks it.
        EXPECT_EQ (plain ("chorusEnabled"), 0.0f) << which;
        // A property that isn't there also converts to an empty string, so this accepts an order
        // saved as empty as well as one not saved.
        EXPECT_EQ (processor->getFullState().getProperty ("spawnOrder").toString(), "") << which;
        // Delay isn't in the rack, but its control still follows the state: the stored 25.0 shows
        // as position 18.
        EXPECT_EQ (e.modules.get<DelayModule>().time.getValue(), 18) << which;
        close();
    }
}

TEST_F (FullRestore, AModuleAbsentFromThePresetIsRemoved)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::hardWall, 0);
    e.resized();
    // Without this the check after the restore would also pass for a module that never got into
    // the rack.
    ASSERT_TRUE (e.rack.isSpawned (ModuleCode::hardWall));
    e.restoreFullState (stateWithOrder ("D", "0"));
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::hardWall));
    EXPECT_EQ (e.rack.order.codesText(), "D");
}

TEST_F (FullRestore, ControlsFollowTheRestoredValuesAndColoursStay)
{
    auto& e = openAndTick();
    // Index 0 after L means LFO 3, which is why strip 3 is examined below.
    auto state = stateWithOrder ("L", "0");
    state.getChildWithProperty ("id", "delayTime").setProperty ("value", 25.0, nullptr);
    state.getChildWithProperty ("id", "lfo3Retrig").setProperty ("value", 1.0, nullptr);
    const auto colour = e.lfoStrip (3).display.findColour (juce::Label::textColourId);
    const int loadsBefore = e.themeLoads;

    e.restoreFullState (state);

    EXPECT_EQ (e.modules.get<DelayModule>().time.getValue(), 18);
    EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, "1/1t");
    auto& buttons = e.lfoStrip (3).buttons;
    EXPECT_TRUE (buttons.retrigButton.getToggleState());
    EXPECT_TRUE (buttons.perVoiceButton.isVisible());
    EXPECT_EQ (e.themeLoads, loadsBefore + 1);   // the theme applied again, not the preset's
    EXPECT_EQ (e.lfoStrip (3).display.findColour (juce::Label::textColourId), colour);
    EXPECT_EQ (e.selectedMagnet, 0);
}

// LFO 2's note sync shows the restored note length, not the one it had before, and an
// editor opened on a synced LFO shows it synced with its Speed knob off.
TEST_F (FullRestore, TheLfoNoteSyncShowsTheRestoredLength)
{
    auto& e = openAndTick();
    auto& strip = e.lfoStrips[1];
    const auto caption = [&strip] { return strip.buttons.noteSyncButton.getButtonText(); };
    const auto freeRunning = juce::String::charToString (LfoStrip::noteSymbol);
    auto state = processor->getFullState();
    for (double beats : { 0.5, 0.0, 0.5 })
    {
        // lfoBeatMult counts LFOs from 0 and lfo3Retrig and its like count from 1, so the 1 here
        // is LFO 2, the same strip as lfoStrips[1].
        state.getChildWithProperty ("id", "lfoBeatMult1").setProperty ("value", beats, nullptr);
        e.restoreFullState (state);
        // Half a beat is an eighth note, and 0 means free running. Going 0.5, 0, 0.5 makes the
        // caption change in both directions.
        EXPECT_EQ (caption(), beats > 0.0 ? juce::String ("1/8") : freeRunning) << beats;
        EXPECT_EQ (strip.speedKnob.isEnabled(), beats == 0.0) << beats;
    }

    // The loop ended on 0.5, which stays with the processor, and the reopened editor has to read
    // it from there.
    close();
    auto& reopened = open();
    EXPECT_EQ (reopened.lfoStrips[1].buttons.noteSyncButton.getButtonText(), "1/8");
    EXPECT_FALSE (reopened.lfoStrips[1].speedKnob.isEnabled());
    EXPECT_EQ (reopened.lfoStrips[0].buttons.noteSyncButton.getButtonText(), freeRunning);
    EXPECT_TRUE (reopened.lfoStrips[0].speedKnob.isEnabled());
}

// Voices 4, Detune 0.7, Spread 0.9 and Settings > Voices 12, set in the editor and saved, show
// again however the state comes back: into an editor opened afterwards, by the host while the
// editor is open, or as a preset. The instance held other values before each restore.
TEST_F (FullRestore, TheVoicesModuleAndTheSettingsVoiceCountShowTheRestoredValues)
{
    struct Box : juce::Component
    {
        std::unique_ptr<juce::Component> content;
    };
    std::unique_ptr<Box> box;
    Settings::launcher = [&box] (std::unique_ptr<juce::Component> content, juce::Rectangle<int>)
    {
        // A new box destroys the one before it together with its panel, so a pointer from an
        // earlier openSettings is no longer valid.
        box = std::make_unique<Box>();
        box->content = std::move (content);
        return box.get();
    };
    auto openSettings = [&box] (ZelnEditor& e)
    {
        e.spawnModule (ModuleCode::settings, 0);
        e.modules.get<SettingsModule>().button.onClick();
        // The box keeps ownership of the panel. The cast gives null for any other component, which
        // the callers check.
        return dynamic_cast<Settings*> (box->content.get());
    };

    juce::MemoryBlock saved;
    {
        auto& e = openAndTick();
        e.spawnModule (ModuleCode::voices, 0);
        auto& module = e.modules.get<VoicesModule>();
        module.voices.setValue (4, true);
        module.detune.setValue (0.7, true);
        module.spread.setValue (0.9, true);
        auto* panel = openSettings (e);
        ASSERT_NE (panel, nullptr);
        panel->getButton (Settings::voicesRow).onClick();   // 64 -> 12
        ASSERT_EQ (processor->voiceLimit.load(), 12);
        saved = testsupport::save (*processor);
        close();
    }

    enum class Way { editorOpenedAfterwards, hostWhileOpen, preset };
    for (const auto way : { Way::editorOpenedAfterwards, Way::hostWhileOpen, Way::preset })
    {
        SCOPED_TRACE ((int) way);
        // All four values differ from the saved 0.7, 0.9, 12 and 4, so a pass can't succeed on
        // what the previous one left behind.
        processor->synth.unisonDetune = 0.2f;
        processor->synth.unisonSpread = 0.3f;
        processor->voiceLimit = 24;
        setPlain ("unisonVoices", 2.0f);

        if (way == Way::editorOpenedAfterwards)
            testsupport::load (*processor, saved);
        auto& e = openAndTick();
        auto* panel = openSettings (e);
        ASSERT_NE (panel, nullptr);
        if (way == Way::hostWhileOpen)
        {
            testsupport::load (*processor, saved);
            e.timerCallback();
        }
        else if (way == Way::preset)
        {
            // The preset path takes a tree, so the binary chunk is turned into XML and then into a
            // tree first.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            e.restoreFullState (juce::ValueTree::fromXml (*xml));
        }

        const auto& module = e.modules.get<VoicesModule>();
        EXPECT_EQ (module.voices.getValue(), 4);
        EXPECT_NEAR (module.detune.getValue(), 0.7, 1.0e-6);
        EXPECT_NEAR (module.spread.getValue(), 0.9, 1.0e-6);
        EXPECT_TRUE (module.detune.isVisible());
        // For the host and preset ways this panel was open before the restore, so its caption has
        // to be refreshed in place.
        EXPECT_EQ (panel->getButton (Settings::voicesRow).getButtonText(), "Voices: 12");
        close();
    }
    // The launcher is static and refers to the local box, so it is cleared before the box goes out
    // of scope.
    Settings::launcher = nullptr;
}

TEST_F (FullRestore, AForeignTreeChangesNothing)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::chorus, 0);
    e.resized();
    setNormalised ("filterCutoff", 0.3f);
    // A tree of another type is refused whole. It must not count as a state with a missing order,
    // which would empty the rack.
    e.restoreFullState (juce::ValueTree ("FOO"));
    EXPECT_EQ (e.rack.order.codesText(), "C");
    EXPECT_NEAR (normalised ("filterCutoff"), 0.3f, 1.0e-4f);
}

//==============================================================================
// The host restores while the editor is open; the tick rebuilds the rack without
// undoing any restored value.
TEST_F (FullRestore, AHostRestoreKeepsParametersMappingsAndFreeze)
{
    auto& e = openAndTick();
    // The open rack already holds the LFO that the chunk names, so the rebuild meets a module that
    // is in use.
    e.spawnModule (ModuleCode::lfo, 0);
    e.resized();

    // The chunk comes from a second instance with its own values.
    ZelnProcessor other;
    // This instance has no editor to spawn modules in, so its order is written directly as text.
    other.spawnOrderText = "L";
    other.spawnExtraIdxText = "0";
    auto* speed = other.apvts.getParameter ("lfo3Speed");
    speed->setValueNotifyingHost (speed->convertTo0to1 (0.8f));
    auto* freeze = other.apvts.getParameter ("freezeEnabled");
    freeze->setValueNotifyingHost (1.0f);
    const int slot = ParamCache::slotForId ("filterCutoff");
    ASSERT_TRUE (other.router.addMapping (6, slot, 0.4f));
    const auto chunk = testsupport::save (other);

    testsupport::load (*processor, chunk);
    e.timerCallback();

    EXPECT_EQ (e.rack.order.codesText(), "L");
    EXPECT_NEAR (plain ("lfo3Speed"), 0.8f, 1.0e-4f);
    // Exactly one: the rebuild may neither drop the restored mapping nor add it a second time.
    EXPECT_EQ (processor->router.getMappingCount (slot), 1);
    // The chunk's order is just "L", without a Z, and the rebuild must not take that as a reason
    // to switch freeze off.
    EXPECT_NEAR (plain ("freezeEnabled"), 1.0f, 1.0e-6f);
}

// What an LFO strip shows of its patch: the note-sync caption, the Speed knob and the toggles.
struct LfoStripView
{
    // The values are copied out of the strip, so a view still holds what was shown after the strip
    // has moved on.
    juce::String caption;
    bool speedEnabled;
    float speedAlpha;
    double speed;
    bool retrigOn, perVoiceShown;

    explicit LfoStripView (LfoStrip& s)
        : caption (s.buttons.noteSyncButton.getButtonText()), speedEnabled (s.speedKnob.isEnabled()),
          speedAlpha (s.speedKnob.getAlpha()), speed (s.speedKnob.getNormalised()),
          retrigOn (s.buttons.retrigButton.getToggleState()), perVoiceShown (s.buttons.perVoiceButton.isVisible())
    {
    }
};

void expectSameView (const LfoStripView& a, const LfoStripView& b, const juce::String& where)
{
    EXPECT_EQ (a.caption, b.caption) << where;
    EXPECT_EQ (a.speedEnabled, b.speedEnabled) << where;
    EXPECT_FLOAT_EQ (a.speedAlpha, b.speedAlpha) << where;
    EXPECT_NEAR (a.speed, b.speed, 1.0e-5) << where;
    EXPECT_EQ (a.retrigOn, b.retrigOn) << where;
    EXPECT_EQ (a.perVoiceShown, b.perVoiceShown) << where;
}

// The host restores another patch while the editor is open: once the tick has taken it, LFO 2's
// strip shows that patch, as a preset load of the same state shows it.
TEST_F (FullRestore, AHostRestoreShowsTheRestoredPatchOnTheLfoStrips)
{
    auto& e = openAndTick();
    prepareAndProcessBlock();
    auto& strip = e.lfoStrips[1];
    const auto freeRunning = juce::String::charToString (LfoStrip::noteSymbol);
    auto* speed = processor->apvts.getParameter ("lfo2Speed");

    struct Patch
    {
        double beats;
        const char* caption;
        float speed;
        bool retrig;
    };
    // Three beats make a dotted half note, "1/2d". The free-running row has no caption of its own,
    // and the null is never turned into a string because synced is tested first. Sync and Retrig
    // flip from row to row, so each restore has something to change.
    const Patch patches[] = { { 0.5, "1/8", 0.8f, true }, { 0.0, nullptr, 0.2f, false }, { 3.0, "1/2d", 0.6f, true } };
    for (const auto& p : patches)
    {
        const auto where = "beats " + juce::String (p.beats);
        auto state = processor->getFullState();
        state.getChildWithProperty ("id", "lfoBeatMult1").setProperty ("value", p.beats, nullptr);
        // The patch gives the speed as a 0 to 1 position, but the state stores plain values, so it
        // is converted here and compared as a position below.
        state.getChildWithProperty ("id", "lfo2Speed").setProperty ("value", speed->convertFrom0to1 (p.speed), nullptr);
        state.getChildWithProperty ("id", "lfo2Retrig").setProperty ("value", p.retrig ? 1.0 : 0.0, nullptr);

        testsupport::load (*processor, testsupport::chunkOf (state));
        // The first tick takes the restore. The block and the second tick then give an old value
        // the chance to be written back, which the checks would catch.
        e.timerCallback();
        processBlocks (1);
        e.timerCallback();

        const bool synced = p.beats > 0.0;
        const LfoStripView shown (strip);
        EXPECT_EQ (shown.caption, synced ? juce::String (p.caption) : freeRunning) << where;
        EXPECT_EQ (shown.speedEnabled, ! synced) << where;
        EXPECT_FLOAT_EQ (shown.speedAlpha, synced ? LfoStrip::syncedAlpha : 1.0f) << where;
        EXPECT_NEAR (shown.speed, p.speed, 1.0e-5) << where;
        EXPECT_EQ (shown.retrigOn, p.retrig) << where;
        EXPECT_EQ (shown.perVoiceShown, p.retrig) << where;
        EXPECT_NEAR (plain ("lfoBeatMult1"), (float) p.beats, 1.0e-6f) << where << ": nothing written back";
        EXPECT_NEAR (processor->lfoBeatMult[1].load(), (float) p.beats, 1.0e-6f) << where;

        // The same tree goes in by the preset path, and the strip must look no different from the
        // view taken above.
        e.restoreFullState (state);
        expectSameView (LfoStripView (strip), shown, where + " against a preset load");
    }
}

TEST_F (FullRestore, TwoHostRestoresBetweenTicksRebuildOnceFromTheLater)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::chorus, 0);
    const auto first = testsupport::save (*processor);
    e.despawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::reverb, 0);
    // The second argument is not a place in the rack: both spawns pass 0, and the order still
    // comes out as "R,D".
    e.spawnModule (ModuleCode::delay, 0);
    const auto second = testsupport::save (*processor);

    testsupport::load (*processor, first);
    testsupport::load (*processor, second);
    e.timerCallback();
    EXPECT_EQ (e.rack.order.codesText(), "R,D");
    // The single tick must use up the hand-off, leaving nothing pending from either load.
    EXPECT_FALSE (processor->restorePending.load());
}

TEST_F (FullRestore, ANewEditorBuildsTheProcessorsCopyAtItsFirstTick)
{
    processor->spawnOrderText = "L,D";
    // L with index 3 is LFO 6. The free lower LFOs must not replace it, so the indices have to
    // come back as "3,0".
    processor->spawnExtraIdxText = "3,0";
    auto& e = openAndTick();
    EXPECT_EQ (e.rack.order.codesText(), "L,D");
    EXPECT_EQ (e.rack.order.indicesText(), "3,0");
}

} // namespace FullRestoreTests
