/*
 * Spawns, moves and removes modules in a real editor and compares the rack's order, read as
 * comma-separated letters such as "C,D,R", with the expected text. The table-driven tests open a
 * new editor for each row and end the row with startOver(), so no row sees the rack of the one
 * before. References and pointers taken from an editor hold only until that call or close(). Where
 * the change must reach further, the tests also look at the processor: its order text, its effect
 * chain after a block, or the parameter writes it received.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/MouseEvents.h"
#include "support/WriteCounter.h"

#include <functional>
#include <map>
#include <vector>
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ScopeModule.h"
#include "editor/modules/MotionRecorderModule.h"

namespace RackEditingTests
{

// The "+" menu, its results, moves in the spawn order and the scope window's close button.
class RackEditing : public EditorFixture
{
protected:
    // A new editor on a new processor, so that no earlier rack comes back with the first tick.
    void startOver()
    {
        // The editor works on the processor, so it has to be gone before the assignment below
        // destroys the old one.
        close();
        processor = std::make_unique<ZelnProcessor>();
    }

    // The menu's items as captions, a separator as "-", and their ids.
    static std::pair<juce::StringArray, std::vector<int>> itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray captions;
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // A kind at its limit is left out of the menu, not greyed or ticked, so each item has
            // to be enabled and unticked.
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            captions.add (item.isSeparator ? "-" : item.text);
            // Separators get a caption but no id, so the two lists differ in length: an empty rack
            // gives 16 captions and 14 ids.
            if (! item.isSeparator)
                ids.push_back (item.itemID);
        }
        return { captions, ids };
    }

    // Stage names from index 0 on, such as "Delay,Reverb,Chorus,ExtraFilter"; a chain with no
    // stages gives an empty text.
    static juce::String stageNames (EffectsChain& chain)
    {
        juce::StringArray names;
        for (int i = 0; i < chain.getNumStages(); ++i)
            names.add (chain.getStage (i)->getName());
        return names.joinIntoString (",");
    }

    // Every kind the menu offers, up to its limit.
    static void spawnAllOfferedKinds (ZelnEditor& e)
    {
        // Index -1 leaves the choice of instance to the editor, so six calls take six different
        // LFOs. The counts in this method are the limits at which the menu drops each caption. The
        // CPU meter is left out on purpose: the menu cases add it themselves or expect it as the
        // one item left.
        for (int i = 0; i < 6; ++i)
        {
            e.spawnModule (ModuleCode::lfo, -1);
            e.spawnModule (ModuleCode::envelope, -1);
        }
        for (int i = 0; i < 8; ++i)
            e.spawnModule (ModuleCode::stepSeq, -1);
        for (int i = 0; i < 4; ++i)
            e.spawnModule (ModuleCode::sources[0], -1);
        for (int i = 0; i < 3; ++i)
            e.spawnModule (ModuleCode::waveFollower, -1);
        e.spawnModule (ModuleCode::action, 0);
        e.spawnModule (ModuleCode::looper, 0);
        spawnAllEffects (e);
    }

    // One of each effect is its limit, so index 0 is enough. It is separate from the method above
    // so that a case can fill the effects while modulators can still be added.
    static void spawnAllEffects (ZelnEditor& e)
    {
        e.spawnModule (ModuleCode::saturator, 0);
        e.spawnModule (ModuleCode::chorus, 0);
        e.spawnModule (ModuleCode::delay, 0);
        e.spawnModule (ModuleCode::reverb, 0);
        e.spawnModule (ModuleCode::extraFilter, 0);
        e.spawnModule (ModuleCode::mainVol, 0);
    }
};

TEST_F (RackEditing, TheMenuOffersWhatCanStillBeAdded)
{
    struct Case
    {
        const char* what;
        std::function<void (ZelnEditor&)> prepare;
        juce::StringArray captions;
    };
    const juce::StringArray modulators { "LFO", "ENV", "Step Seq", "Source", "Wave Follower", "Action Formula", "Recorder" };
    const juce::StringArray effects { "Saturator", "Chorus", "Delay", "Reverb", "Extra Filter", "Main Vol" };
    auto joined = [] (std::initializer_list<juce::StringArray> parts)
    {
        juce::StringArray all;
        for (const auto& p : parts)
            all.addArray (p);
        return all;
    };
    // The array is taken by value, so removing a caption leaves the shared list whole for the
    // other cases.
    auto without = [] (juce::StringArray a, const char* caption) { a.removeString (caption); return a; };

    // A separator follows each group that still has items, even when nothing comes after it: with
    // the CPU meter present, the effects alone give the effects and then "-". A group with no
    // items brings no separator, so a menu with only the CPU meter starts with its caption.
    const Case cases[] = {
        { "an empty rack", [] (ZelnEditor&) {}, joined ({ modulators, { "-" }, effects, { "-", "CPU Meter" } }) },
        { "five LFOs", [] (ZelnEditor& e) { for (int i = 0; i < 5; ++i) e.spawnModule (ModuleCode::lfo, -1); },
          joined ({ modulators, { "-" }, effects, { "-", "CPU Meter" } }) },
        { "six LFOs", [] (ZelnEditor& e) { for (int i = 0; i < 6; ++i) e.spawnModule (ModuleCode::lfo, -1); },
          joined ({ without (modulators, "LFO"), { "-" }, effects, { "-", "CPU Meter" } }) },
        { "everything at its limit", [] (ZelnEditor& e) { spawnAllOfferedKinds (e); e.spawnModule (ModuleCode::cpu, 0); }, {} },
        { "only the CPU meter absent", [] (ZelnEditor& e) { spawnAllOfferedKinds (e); }, { "CPU Meter" } },
        { "only the effects absent",
          [] (ZelnEditor& e)
          {
              spawnAllOfferedKinds (e);
              using namespace ModuleCode;
              // Filling the rack and then taking the effects out also shows that a despawned kind
              // returns to the menu.
              for (auto code : { saturator, chorus, ModuleCode::delay, reverb, extraFilter, mainVol })
                  e.despawnModule (code, 0);
              e.spawnModule (ModuleCode::cpu, 0);
          },
          joined ({ effects, { "-" } }) },
        { "three sources and every effect", [] (ZelnEditor& e) { for (int i = 0; i < 3; ++i) e.spawnModule (ModuleCode::sources[0], -1); spawnAllEffects (e); e.spawnModule (ModuleCode::cpu, 0); },
          joined ({ modulators, { "-" } }) },
        { "four sources", [] (ZelnEditor& e) { for (int i = 0; i < 4; ++i) e.spawnModule (ModuleCode::sources[0], -1); },
          joined ({ without (modulators, "Source"), { "-" }, effects, { "-", "CPU Meter" } }) },
    };
    for (const auto& c : cases)
    {
        auto& e = open();
        c.prepare (e);
        EXPECT_EQ (itemsOf (e.buildSpawnMenu()).first, c.captions) << c.what;
        startOver();
    }

    auto& e = open();
    // The ids run in caption order without the separators: seven modulators from 6 (LFO) to 27
    // (Recorder), six effects from 33 (Saturator) to 28 (Main Vol), then 23 for the CPU Meter.
    EXPECT_EQ (itemsOf (e.buildSpawnMenu()).second, (std::vector<int> { 6, 9, 15, 11, 29, 17, 27, 33, 1, 2, 3, 7, 28, 23 }));
}

TEST_F (RackEditing, EachResultSpawnsItsModuleAndOthersDoNothing)
{
    // The last four ids belong to no item and must leave the rack empty. A JUCE popup menu returns
    // 0 when it is dismissed without a choice.
    const std::pair<int, const char*> cases[] = {
        { 6, "L" }, { 9, "N" }, { 15, "Q" }, { 11, "S" }, { 29, "H" }, { 17, "A" }, { 27, "B" },
        { 33, "3" }, { 1, "C" }, { 2, "D" }, { 3, "R" }, { 7, "F" }, { 28, "G" }, { 23, "U" },
        { 0, "" }, { 99, "" }, { 5, "" }, { -1, "" },
    };
    for (const auto& [id, codes] : cases)
    {
        auto& e = open();
        e.handleSpawnMenuResult (id);
        EXPECT_EQ (e.rack.order.codesText(), codes) << id;
        startOver();
    }

    auto& e = open();
    e.handleSpawnMenuResult (6);
    // Rack instance 0 is the strip numbered 3, so the rack is asked for 0 and the editor for strip
    // 3.
    EXPECT_TRUE (e.rack.lfos.contains (0)) << "LFO 3";
    EXPECT_TRUE (e.lfoStrip (3).display.isVisible());
}

TEST_F (RackEditing, AResultAfterTheEditorWasClosedIsIgnored)
{
    auto& e = open();
    auto callback = e.makeSpawnMenuCallback();
    callback (9);
    EXPECT_EQ (e.rack.order.codesText(), "N");
    // Read from the saved state, not from the rack, because the rack goes away with the editor and
    // the comparison comes after close().
    const auto order = stateProperty ("spawnOrder");

    close();
    callback (6);
    EXPECT_EQ (stateProperty ("spawnOrder"), order);
}

// Chorus, Delay, Reverb and Extra Filter stand for A, B, C and D.
TEST_F (RackEditing, MovesReorderTheRackAndTheEffectChain)
{
    struct Case
    {
        int from, to;
        const char* order;
        bool moved;
    };
    // The target is a gap in the order before the move: the module lands in front of whatever
    // stood there. From C,D,R,F, 0 to 3 puts C before F, giving D,R,C,F. That is why 1 to 2
    // changes nothing: D already stands before R. With four modules, -1 and 4 name no source and
    // are refused, while a target of 99 is cut to the end.
    const Case cases[] = {
        { 0, 3, "D,R,C,F", true },      // A at 3: B, C, A, D
        { 3, 0, "F,C,D,R", true },      // D at 0: D, A, B, C
        { 0, 99, "D,R,F,C", true },     // past the end: to the end
        { 2, 0, "R,C,D,F", true },      // the reverb before the chorus
        { 1, 1, "C,D,R,F", false },
        { 1, 2, "C,D,R,F", false },
        { -1, 2, "C,D,R,F", false },
        { 4, 0, "C,D,R,F", false },
    };
    const std::map<juce::String, juce::String> stage { { "C", "Chorus" }, { "D", "Delay" }, { "R", "Reverb" }, { "F", "ExtraFilter" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        auto& e = openAndTick();
        e.spawnModule (ModuleCode::chorus, 0);
        e.spawnModule (ModuleCode::delay, 0);
        e.spawnModule (ModuleCode::reverb, 0);
        e.spawnModule (ModuleCode::extraFilter, 0);
        e.spawnSystem.setDragMode (true);
        // Checked before the move, since the checks that a successful move ends the mode would
        // prove nothing if it had never begun.
        ASSERT_TRUE (e.dropZone.moveModeActive);

        e.moveSpawnedModule (c.from, c.to);
        EXPECT_EQ (e.rack.order.codesText(), c.order);
        // A move that changes the order ends the drag mode; one that changes nothing leaves it on.
        EXPECT_EQ (e.spawnSystem.isDragMode(), ! c.moved);
        EXPECT_EQ (e.dropZone.moveModeActive, ! c.moved);
        EXPECT_EQ (processor->spawnOrderText, c.order) << "the layout pass ran";

        juce::StringArray expectedStages;
        for (const auto& code : juce::StringArray::fromTokens (c.order, ",", ""))
            expectedStages.add (stage.at (code));
        prepareAndProcessBlock();       // the block loop takes the rack's order
        EXPECT_EQ (stageNames (processor->effectsChain), expectedStages.joinIntoString (","));
        startOver();
    }
}

TEST_F (RackEditing, TheScopesCloseButtonDespawnsItAndASpawnShowsTheSameWindow)
{
    auto& e = openAndTick();
    // The factory is replaced before the scope is spawned, because the spawn is what creates the
    // window.
    e.modules.get<ScopeModule>().makeWindow = [this] { return std::make_unique<OscilloscopeWindow> (*processor); };
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::scope, 0);
    e.spawnModule (ModuleCode::delay, 0);
    ASSERT_NE (e.modules.get<ScopeModule>().window, nullptr);
    // Closing hides the window without destroying it, so this pointer stays usable and can later
    // show that the second spawn brought back the same object.
    auto* window = e.modules.get<ScopeModule>().window.get();

    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (processor->scopeOn.load());
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::scope));
    EXPECT_EQ (e.rack.order.codesText(), "C,D");

    e.spawnModule (ModuleCode::scope, 0);
    EXPECT_EQ (e.modules.get<ScopeModule>().window.get(), window);
    EXPECT_TRUE (window->isVisible());
    // The scope first stood between C and D; spawned again, it joins at the end instead of
    // returning to its old place.
    EXPECT_EQ (e.rack.order.codesText(), "C,D,O");
    // The window was built on the fixture's processor, so it is destroyed here while that
    // processor still exists.
    e.modules.get<ScopeModule>().window.reset();
}

// A press in delete mode, on a shown editor with the Macro, the Chorus, the Recorder and three
// motion recorders present. Only a press on or inside a module's own component removes it.
TEST_F (RackEditing, ADeleteModePressRemovesTheModuleItHitsOnly)
{
    struct Case
    {
        const char* what;
        // A function rather than a reference, because each row has its own editor and the
        // component exists only once that editor is open.
        std::function<juce::Component& (ZelnEditor&)> pressed;
        const char* orderAfter;
        bool deleteModeAfter;
    };
    // The untouched order is K,C,B,Y,Y,Y. A press that hits no module still ends the delete mode,
    // except on the minus button, which leaves it on. The grid row shows that being the parent of
    // modules does not count as hitting one.
    const Case cases[] = {
        { "a Chorus knob", [] (ZelnEditor& e) -> juce::Component& { return e.modules.get<ChorusModule>().detune; }, "K,B,Y,Y,Y", false },
        { "inside a Chorus knob", [] (ZelnEditor& e) -> juce::Component& { return e.modules.get<ChorusModule>().amount.knob; }, "K,B,Y,Y,Y", false },
        { "the spawn system's minus button", [] (ZelnEditor& e) -> juce::Component& { return e.spawnSystem.getMinusButton(); },
          "K,C,B,Y,Y,Y", true },
        { "the editor's background", [] (ZelnEditor& e) -> juce::Component& { return e; }, "K,C,B,Y,Y,Y", false },
        { "the grid, which holds every module", [] (ZelnEditor& e) -> juce::Component& { return e.grid; }, "K,C,B,Y,Y,Y", false },
        { "the first motion recorder's knob: the last one goes",
          [] (ZelnEditor& e) -> juce::Component& { return e.modules.get<MotionRecorderModule>().speedKnobs[0]; }, "K,C,B,Y,Y", false },
        { "the Recorder's bar-length button",
          [] (ZelnEditor& e) -> juce::Component& { return e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton]; }, "K,C,Y,Y,Y", false },
        { "the Recorder's Scrub knob", [] (ZelnEditor& e) -> juce::Component& { return e.modules.get<LooperModule>().scrub; }, "K,C,Y,Y,Y", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = openAndTick();
        e.spawnModule (ModuleCode::macro, 0);
        e.spawnModule (ModuleCode::chorus, 0);
        e.spawnModule (ModuleCode::looper, 0);
        for (int i = 0; i < 3; ++i)
            e.spawnModule (ModuleCode::motionRecorder, -1);
        e.spawnSystem.setDeleteMode (true);

        {
            const bool removes = juce::String (c.orderAfter) != "K,C,B,Y,Y,Y";
            // Created after the spawns, so it counts only what the press writes. The inner block
            // destroys it before startOver() replaces the processor it was given.
            testsupport::WriteCounter counter (*processor);
            auto& target = c.pressed (e);
            const juce::Point<float> at { 2.0f, 2.0f };
            // The handler is called directly on the editor, with the pressed component carried in
            // the event; that component decides which module is hit. Both positions are the same,
            // so it is a press with no drag.
            e.mouseDown (testsupport::mouseEvent (target, at, at));

            EXPECT_EQ (e.rack.order.codesText(), c.orderAfter);
            EXPECT_EQ (e.spawnSystem.isDeleteMode(), c.deleteModeAfter);
            if (! removes)
                EXPECT_EQ (counter.writes, 0) << "nothing was reset";
        }
        startOver();
    }
}

} // namespace RackEditingTests
