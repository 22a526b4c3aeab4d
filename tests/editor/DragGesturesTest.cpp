#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/StepSeqModule.h"
#include "processor/ModulationRouter.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"

#include <map>

namespace DragGesturesTests
{

// Every drag on the editor that writes parameters is one change gesture to the host:
// each parameter it writes is begun once before its first value and ended once after
// its last, when the pointer is released and also when the editor is closed under it.

using testsupport::MouseGesture;
using Property = ZelnEditor::MagnetProperty;

namespace
{
// What reaches the host, per parameter, in order: 'b' begin, 'w' write, 'e' end.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { events[i] += 'w'; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events[i] += 'b'; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events[i] += 'e'; }

    std::map<int, std::string> events;
};

// A parameter's events are one gesture when they read "b", writes, "e": nothing before the
// begin, nothing after the end, one of each. A gesture without writes (a click) is allowed.
bool isOneGesture (const std::string& events)
{
    const auto count = [&events] (char kind) { return std::count (events.begin(), events.end(), kind); };
    return events.size() >= 2 && events.front() == 'b' && events.back() == 'e' && count ('b') == 1 && count ('e') == 1;
}

// Where a knob's dial is pressed; it moves 200 pixels per range.
const juce::Point<float> dial { 20.0f, 23.0f };

MouseGesture dragKnob (KnobController& knob, float dy = -30.0f)
{
    knob.setBounds (0, 0, 40, 54);
    MouseGesture g (knob, dial);
    g.dragVerticallyTo (dy);
    return g;
}

// The graph draws before it is pressed: its dots and column are where the last paint put them.
void paintGraph (EnvGraph& graph)
{
    graph.setBounds (0, 0, 240, 90);
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    juce::Graphics g (image);
    graph.paint (g);
}

MouseGesture dragCurveDot (EnvGraph& graph, int dot)
{
    paintGraph (graph);
    MouseGesture g (graph, graph.curvePoints[(size_t) dot]);
    g.dragTo (graph.curvePoints[(size_t) dot].translated (0.0f, -25.0f));
    return g;
}

MouseGesture dragSustainColumn (EnvGraph& graph)
{
    paintGraph (graph);
    const auto at = graph.sustainArea.getCentre();
    MouseGesture g (graph, at);
    g.dragTo (at.translated (20.0f, 15.0f));
    return g;
}

// The screen at the size the pixels assume, with magnets 1 and 4 placed.
WaveformScreen& screenWithMagnets (ZelnEditor& e, ZelnProcessor& p)
{
    e.waveformScreen.setBounds (0, 0, 403, 203);
    testsupport::clearMagnets (p);
    testsupport::placeMagnet (p, 1, 0.3f, 0.5f);
    testsupport::placeMagnet (p, 4, 0.7f, 0.4f);
    return e.waveformScreen;
}

MouseGesture dragMagnet (WaveformScreen& screen, int magnet)
{
    const auto at = screen.magnetToScreen (magnet);
    MouseGesture g (screen, at);
    for (int step = 1; step <= 6; ++step)
        g.dragTo (at.translated (6.0f * (float) step, -3.0f * (float) step));
    return g;
}

MouseGesture dragMagnetEdge (WaveformScreen& screen, int magnet)
{
    auto at = screen.magnetToScreen (magnet);
    for (int dx = 1; dx < 100 && screen.findRadiusEdgeAt (at) != magnet; ++dx)
        at = screen.magnetToScreen (magnet).translated ((float) dx, 0.0f);
    MouseGesture g (screen, at);
    g.dragTo (at.translated (15.0f, 0.0f));
    return g;
}

MouseGesture dragStepper (DisplayButton& stepper)
{
    stepper.setBounds (0, 0, 40, 54);
    MouseGesture g (stepper, dial);
    g.dragVerticallyTo (-40.0f);
    return g;
}

// A stroke across the first steps of sequencer 1, painting each on the way.
MouseGesture strokeSteps (StepSeqDisplay& display)
{
    display.setBounds (0, 0, 320, 60);
    MouseGesture g (display, { 5.0f, 50.0f });
    for (float x = 15.0f; x <= 95.0f; x += 10.0f)
        g.dragTo ({ x, 50.0f - 0.4f * x });
    return g;
}

// One drag: what is set up first (its writes are no part of the drag), then the press and drag,
// and parameters it writes by the release (among others, such as the magnet speed a grab stops).
struct Row
{
    const char* name;
    std::function<void (ZelnEditor&, ZelnProcessor&)> prepare;
    std::function<MouseGesture (ZelnEditor&)> pressAndDrag;
    std::vector<const char*> writes;
};

void nothing (ZelnEditor&, ZelnProcessor&) {}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "Volume (gain)", nothing, [] (ZelnEditor& e) { return dragKnob (e.volumeKnob); },
          { "gain" } },
        { "LFO1 Speed", nothing, [] (ZelnEditor& e) { return dragKnob (e.lfoStrips[0].speedKnob); },
          { "lfo1Speed" } },
        { "Sustain 2", nothing, [] (ZelnEditor& e) { return dragKnob (e.env2Strip.sustainKnob, 30.0f); },
          { "sustain2" } },
        { "Attack knob", nothing, [] (ZelnEditor& e) { return dragKnob (e.env1Strip.attackKnob); },
          { "attack" } },
        { "Macro", nothing, [] (ZelnEditor& e) { return dragKnob (e.modules.get<MacroModule>().knob); },
          { "macro1" } },
        { "Extra osc 1 knob", nothing,
          [] (ZelnEditor& e) { return dragKnob (e.modules.get<ExtraOscModule>().oscs[0].panKnob); },
          { "extraOsc1Pan" } },
        { "Magnet Force, two magnets selected",
          [] (ZelnEditor& e, ZelnProcessor& p)
          {
              screenWithMagnets (e, p);
              e.multiSelection = { false, true, false, false, true, false, false, false };
              e.selectMagnet (1);
          },
          [] (ZelnEditor& e) { return dragKnob (e.magnetKnobs[Property::force]); },
          { "magForce1", "magForce4" } },
        { "Magnet macro Force",
          [] (ZelnEditor& e, ZelnProcessor& p)
          {
              // The tick runs the macros only in a showing editor; its first passes take the tables.
              e.addToDesktop (0);
              e.setVisible (true);
              screenWithMagnets (e, p);
              e.timerCallback();
              e.timerCallback();
          },
          [] (ZelnEditor& e)
          {
              auto g = dragKnob (e.magnetMacros[Property::force].knob, -10.0f);
              // The tick moves the magnets after the macro while the knob is held.
              for (int tick = 1; tick <= 3; ++tick)
              {
                  g.dragVerticallyTo (-10.0f - 30.0f * (float) tick);
                  e.timerCallback();
              }
              return g;
          },
          { "magMacroForce", "magForce1", "magForce4" } },
        { "ENV1 attack curve dot", nothing, [] (ZelnEditor& e) { return dragCurveDot (e.env1Strip.graph, 0); },
          { "attackCurve" } },
        { "ENV1 decay curve dot", nothing, [] (ZelnEditor& e) { return dragCurveDot (e.env1Strip.graph, 1); },
          { "decayCurve" } },
        { "ENV2 release curve dot", nothing, [] (ZelnEditor& e) { return dragCurveDot (e.env2Strip.graph, 2); },
          { "releaseCurve2" } },
        { "ENV1 sustain column", nothing, [] (ZelnEditor& e) { return dragSustainColumn (e.env1Strip.graph); },
          { "attack", "decay", "sustain", "release" } },
        { "Magnet on the screen", [] (ZelnEditor& e, ZelnProcessor& p) { screenWithMagnets (e, p); },
          [] (ZelnEditor& e) { return dragMagnet (e.waveformScreen, 1); },
          { "magLeftRight1", "magUpDown1" } },
        { "Two selected magnets on the screen",
          [] (ZelnEditor& e, ZelnProcessor& p)
          {
              screenWithMagnets (e, p);
              e.waveformScreen.multiSelected[1] = e.waveformScreen.multiSelected[4] = true;
          },
          [] (ZelnEditor& e) { return dragMagnet (e.waveformScreen, 4); },
          { "magLeftRight1", "magUpDown1", "magLeftRight4", "magUpDown4" } },
        { "Magnet edge on the screen", [] (ZelnEditor& e, ZelnProcessor& p) { screenWithMagnets (e, p); },
          [] (ZelnEditor& e) { return dragMagnetEdge (e.waveformScreen, 4); },
          { "magSize4" } },
        { "Octave stepper", nothing, [] (ZelnEditor& e) { return dragStepper (e.octaveButton); },
          { "octaveShift" } },
        { "Extra osc 1 octave stepper", nothing,
          [] (ZelnEditor& e) { return dragStepper (e.modules.get<ExtraOscModule>().oscs[0].octaveButton); },
          { "eoOctave0" } },
        { "Step sequencer 1 bars", nothing,
          [] (ZelnEditor& e) { return strokeSteps (e.modules.get<StepSeqModule>().displays[0]); },
          { "stepVal0_0", "stepVal0_1", "stepVal0_2" } },
        { "Volume, centre drag with LFO 1 armed",
          [] (ZelnEditor&, ZelnProcessor& p) { p.router.enterAssignMode (ZelnEditor::lfo1Source); },
          [] (ZelnEditor& e) { return dragKnob (e.volumeKnob); },
          { "gain" } },
        { "ENV1 attack curve dot with LFO 1 armed",
          [] (ZelnEditor&, ZelnProcessor& p) { p.router.enterAssignMode (ZelnEditor::lfo1Source); },
          [] (ZelnEditor& e) { return dragCurveDot (e.env1Strip.graph, 0); },
          { "attackCurve" } },
    };
    return table;
}

class DragGestures : public EditorFixture
{
protected:
    // A fresh processor and editor for one row, with the row set up and the log started after it.
    ZelnEditor& openFor (const Row& row)
    {
        close();
        processor->removeListener (&host);
        processor = std::make_unique<ZelnProcessor>();
        prepareAndProcessBlock();
        auto& e = open();
        row.prepare (e, *processor);
        host.events.clear();
        processor->addListener (&host);
        return e;
    }

    // The parameters whose events are not one gesture, with their events; empty when all are.
    juce::String brokenGestures() const
    {
        juce::StringArray broken;
        for (const auto& [index, events] : host.events)
            if (! isOneGesture (events))
                broken.add (processor->getParameters()[index]->getName (40) + " \"" + juce::String (events) + "\"");
        return broken.joinIntoString (", ");
    }

    bool wrote (const char* id) const
    {
        const auto found = host.events.find (processor->apvts.getParameter (id)->getParameterIndex());
        return found != host.events.end() && found->second.find ('w') != std::string::npos;
    }

    void TearDown() override
    {
        processor->removeListener (&host);
        EditorFixture::TearDown();
    }

    HostLog host;
};
} // namespace

TEST_F (DragGestures, EveryDragIsOneGesturePerParameterItWrites)
{
    int failing = 0;
    for (const auto& row : rows())
    {
        auto& e = openFor (row);
        row.pressAndDrag (e).release();
        // The ticks after the drag follow the parameters: they must neither write outside the
        // gesture nor move what the drag wrote.
        std::map<int, float> written;
        for (const auto& [index, events] : host.events)
            written[index] = processor->getParameters()[index]->getValue();
        for (int tick = 0; tick < 3; ++tick)
        {
            processBlocks (1);
            e.timerCallback();
        }
        for (const auto& [index, value] : written)
            EXPECT_EQ (processor->getParameters()[index]->getValue(), value)
                << row.name << ": " << processor->getParameters()[index]->getName (40) << " moved after the drag";
        const auto broken = brokenGestures();
        for (const auto* id : row.writes)
            EXPECT_TRUE (wrote (id)) << row.name << ": " << id << " was not written";
        EXPECT_TRUE (broken.isEmpty()) << row.name << ": " << broken;
        failing += broken.isNotEmpty() ? 1 : 0;
    }
    EXPECT_EQ (failing, 0) << "of " << rows().size() << " drags";
}

TEST_F (DragGestures, ClosingTheEditorMidDragEndsTheDragsGestures)
{
    int failing = 0;
    for (const auto& row : rows())
    {
        auto& e = openFor (row);
        row.pressAndDrag (e);
        close();
        const auto broken = brokenGestures();
        EXPECT_TRUE (broken.isEmpty()) << row.name << ": " << broken;
        failing += broken.isNotEmpty() ? 1 : 0;
    }
    EXPECT_EQ (failing, 0) << "of " << rows().size() << " drags";
}

// A double-click reset is a write of its own, one gesture: begin, the default, end. The two clicks
// before it announce their own gestures, which write nothing.
TEST_F (DragGestures, ADoubleClickResetIsOneGesture)
{
    using Knob = std::function<KnobController& (ZelnEditor&)>;
    const std::tuple<const char*, Knob, const char*> knobs[] {
        { "Volume", [] (ZelnEditor& e) -> KnobController& { return e.volumeKnob; }, "gain" },
        { "ENV1 Attack", [] (ZelnEditor& e) -> KnobController& { return e.env1Strip.attackKnob; }, "attack" },
        { "LFO1 Speed", [] (ZelnEditor& e) -> KnobController& { return e.lfoStrips[0].speedKnob; }, "lfo1Speed" },
        { "Macro", [] (ZelnEditor& e) -> KnobController& { return e.modules.get<MacroModule>().knob; }, "macro1" },
        { "Magnet Force", [] (ZelnEditor& e) -> KnobController& { return e.magnetKnobs[Property::force]; }, "magForce0" },
    };
    for (const auto& [name, knobOf, id] : knobs)
    {
        const Row row { name, [id = id] (ZelnEditor&, ZelnProcessor& p)
                        {
                            auto* moved = p.apvts.getParameter (id);
                            moved->setValueNotifyingHost (moved->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
                        },
                        {}, {} };
        auto& e = openFor (row);
        auto* parameter = processor->apvts.getParameter (id);
        auto& knob = knobOf (e);
        knob.setBounds (0, 0, 40, 54);
        testsupport::doubleClick (knob, dial);
        e.timerCallback();   // the tick shows what the parameter holds: the reset must stand

        auto events = host.events[parameter->getParameterIndex()];
        while (events.rfind ("be", 0) == 0)
            events.erase (0, 2);
        EXPECT_EQ (events, "bwe") << name << ": " << host.events[parameter->getParameterIndex()];
        EXPECT_EQ (knob.getValue(), knob.getDefault()) << name;
    }
}

} // namespace DragGesturesTests
