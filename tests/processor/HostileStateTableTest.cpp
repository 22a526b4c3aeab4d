#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "editor/PresetLibrary.h"
#include "editor/Settings.h"
#include "editor/modules/LooperModule.h"
#include "processor/PluginProcessor.h"
#include "support/FullLists.h"
#include "support/RestoredRanges.h"
#include "support/Render.h"
#include "support/StateChunks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

// Every value a restore reads from a state, each made hostile in turn: not a number, infinite
// either way, huge, negative, empty, not numeric, with spaces around it and, for encoded data and
// lists, of the wrong length; and every list at the most an instance keeps of it and at ten times
// that, of which the restore keeps the most and loses nothing before it. Each row restores into a
// fresh instance by one way in (the host's chunk, a preset picked in the browser, the start file
// read at construction), opens the editor, ticks it for two seconds' worth of ticks between the
// blocks of one second of sound, paints it, and holds every value read back to its range and every
// sample played to a finite one. The editor needs no display for this, so the table runs with the
// headless tests and under the sanitizers.

namespace HostileStateTableTests
{

namespace
{

enum class Kind { notANumber, plusInfinity, minusInfinity, huge, negative, empty, notNumeric, spaced, wrongLength };
constexpr Kind everyKind[] = { Kind::notANumber, Kind::plusInfinity, Kind::minusInfinity, Kind::huge, Kind::negative,
                               Kind::empty, Kind::notNumeric, Kind::spaced, Kind::wrongLength };

const char* nameOf (Kind kind)
{
    constexpr const char* names[] = { "NaN", "PlusInfinity", "MinusInfinity", "Huge", "Negative", "Empty", "NotNumeric",
                                      "Spaced", "WrongLength" };
    return names[(int) kind];
}

enum class Path { hostChunk, preset, startFile };
constexpr Path everyPath[] = { Path::hostChunk, Path::preset, Path::startFile };

const char* nameOf (Path path)
{
    constexpr const char* names[] = { "host chunk", "preset", "start file" };
    return names[(int) path];
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int ticks = 60;            // two seconds of the editor's 30 Hz clock
constexpr int blocksPerTick = 3;     // 180 blocks: about one second of sound
constexpr int shortBlocks = 16;      // what a row without the editor plays
constexpr int longTextLength = 1 << 20;
constexpr float hugeSample = 1.0e30f, negativeSample = -7.0f;

//==============================================================================
// A key's family: its name with every run of digits as '#', so that "looperY#" stands for all eight.
juce::String familyOf (const juce::String& key)
{
    juce::String family;
    bool inDigits = false;
    for (auto c = key.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const bool digit = juce::CharacterFunctions::isDigit (*c);
        if (! digit)
            family += juce::String::charToString (*c);
        else if (! inDigits)
            family += "#";
        inDigits = digit;
    }
    return family;
}

bool isInteger (const juce::String& text)
{
    return text.isNotEmpty() && text.trimCharactersAtStart ("-").containsOnly ("0123456789");
}

bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
}

const char* scalarFor (Kind kind, const juce::String& saved)
{
    switch (kind)
    {
        case Kind::notANumber:    return "nan";
        case Kind::plusInfinity:  return "inf";
        case Kind::minusInfinity: return "-inf";
        case Kind::huge:          return isInteger (saved) ? "99999999999" : "1e300";
        case Kind::negative:      return "-7";
        default:                  return nullptr;
    }
}

std::optional<juce::String> hostileFloats (Kind kind, const juce::String& saved)
{
    std::vector<float> floats;
    if (StateRestore::decodeFloats (saved, -1, std::numeric_limits<int>::max(), floats) < 1)
        return std::nullopt;
    for (size_t i = 0; i < floats.size(); ++i)
    {
        auto& v = floats[i];
        switch (kind)
        {
            case Kind::notANumber:    v = i % 2 == 0 ? v : std::numeric_limits<float>::quiet_NaN(); break;
            case Kind::plusInfinity:  v = i % 2 == 0 ? v : std::numeric_limits<float>::infinity(); break;
            case Kind::minusInfinity: v = i % 2 == 0 ? v : -std::numeric_limits<float>::infinity(); break;
            case Kind::huge:          v = hugeSample; break;
            case Kind::negative:      v = negativeSample; break;
            default: break;
        }
    }
    if (kind == Kind::wrongLength)
        floats.pop_back();
    return StateRestore::encodeFloats (floats.data(), floats.size());
}

// A comma list takes the kind token by token; the wrong length drops its last token.
juce::String hostileList (Kind kind, const juce::String& saved)
{
    auto tokens = juce::StringArray::fromTokens (saved, ",", {});
    if (kind == Kind::wrongLength)
    {
        tokens.removeEmptyStrings();
        tokens.remove (tokens.size() - 1);
        return tokens.joinIntoString (",");
    }
    for (auto& token : tokens)
        if (token.isNotEmpty())
            token = scalarFor (kind, token);
    return tokens.joinIntoString (",");
}

// The hostile form of a saved value; nothing when the kind has no meaning for it.
std::optional<juce::String> hostile (Kind kind, const juce::String& saved)
{
    switch (kind)
    {
        case Kind::empty:      return juce::String();
        case Kind::notNumeric: return juce::String ("abc");
        case Kind::spaced:     return "  " + saved + " ";
        default: break;
    }
    if (const auto dot = saved.indexOfChar ('.'); dot > 0 && isInteger (saved.substring (0, dot)) && ! isNumber (saved))
        return hostileFloats (kind, saved);
    if (saved.containsChar (','))
        return hostileList (kind, saved);
    if (kind == Kind::wrongLength)
        return std::nullopt;
    if (kind == Kind::huge && ! isNumber (saved))
        return juce::String::repeatedString (saved, longTextLength / juce::jmax (1, saved.length()));
    return juce::String (scalarFor (kind, saved));
}

//==============================================================================
// A row's keys: a root property family, an attribute of the motion captures ("MotionCapture
// speed") or the value of a parameter family ("PARAM magForce#", "PARAM *" for all at once).
struct Keys
{
    enum class Where { root, motionCapture, parameter } where;
    juce::String family;

    explicit Keys (const juce::String& row)
    {
        where = row.startsWith ("MotionCapture ") ? Where::motionCapture
              : row.startsWith ("PARAM ")         ? Where::parameter
                                                  : Where::root;
        family = where == Where::root ? row : row.fromFirstOccurrenceOf (" ", false, false);
    }

    bool matches (const juce::String& key) const { return family == "*" || familyOf (key) == family; }

    // Makes every key of the family hostile; false when none is there or the kind fits none.
    bool makeHostile (juce::ValueTree& state, Kind kind) const
    {
        bool changed = false;
        auto apply = [&] (juce::ValueTree tree, const juce::Identifier& key)
        {
            if (const auto value = hostile (kind, tree.getProperty (key).toString()))
            {
                tree.setProperty (key, *value, nullptr);
                changed = true;
            }
        };
        if (where == Where::root)
        {
            juce::Array<juce::Identifier> names;
            for (int i = 0; i < state.getNumProperties(); ++i)
                if (matches (state.getPropertyName (i).toString()))
                    names.add (state.getPropertyName (i));
            for (const auto& name : names)
                apply (state, name);
        }
        else
            for (auto child : state)
            {
                if (where == Where::motionCapture && child.hasType ("MotionCapture") && child.hasProperty (family))
                    apply (child, family);
                if (where == Where::parameter && child.hasType ("PARAM") && matches (child.getProperty ("id").toString()))
                    apply (child, "value");
            }
        return changed;
    }
};

// Every root property a saved state holds and the editor keeps in it, by family.
const char* const rootRows[] = {
    "spawnOrder", "spawnExtraIdx", "presetName", "presetCategory", "windowWidth", "windowHeight", "sourceColour_#",
    "monoSpawnedState", "numLfosSpawned", "numEnvsSpawned", "numExtraOscSpawned",
    "looperStripZoom", "looperStripZoomCenter", "looperSamplesRecorded", "looperWriteHead", "looperFrozenWriteHead",
    "looperX#", "looperY#", "looperRecSpeed#", "looperMagRec#",
    "unisonDetune", "unisonSpread", "voiceLimit",
    "freezeActive", "freezeLength", "freezeWritePos", "freezeBpm", "freezeTimeSigNum", "freezeBars", "freezeSampleRate",
    "freezePpq", "freezeLoopStartBufPos", "freezeBufL", "freezeBufR",
    "mod_#_#_src", "mod_#_#_amt",
    "posMod#_#_active", "posMod#_#_src", "posMod#_#_startX", "posMod#_#_startY", "posMod#_#_endX", "posMod#_#_endY",
    "grab_macro#_#_base", "grab_macro#_#_anchor", "grab_macro#_#_moving", "grab_macro#_#_sounding",
    "grab_magMacroForce_#_base", "grab_magMacroForce_#_anchor", "grab_magMacroForce_#_moving",
    "grab_magMacroForce_#_sounding",
    "eoShape#", "eoOctave#",
};
const char* const motionCaptureRows[] = { "MotionCapture idx", "MotionCapture mag", "MotionCapture speed",
                                          "MotionCapture depth", "MotionCapture baseX", "MotionCapture baseY",
                                          "MotionCapture pathX", "MotionCapture pathY" };

//==============================================================================
// The saved state every row starts from, built once: XML text, so nothing of JUCE outlives the tests.
juce::ValueTree savedState()
{
    static const std::string text = testsupport::everyStoredKey().createXml()->toString().toStdString();
    return juce::ValueTree::fromXml (text);
}

// A state as the ways in take it, written once: the host's chunk, which a preset file holds as
// well, and the start file's text.
struct StoredBytes
{
    explicit StoredBytes (const juce::ValueTree& state) : StoredBytes (*state.createXml()) {}
    explicit StoredBytes (const juce::XmlElement& xml) : chunk (testsupport::chunkOf (xml)), text (xml.toString()) {}

    juce::MemoryBlock chunk;
    juce::String text;
};

// A fresh instance that took a state by one way in, with its editor open when asked. What the
// restore left is handed to inspect before anything else reads it: before the editor opens, or,
// for a preset, as the browser's load leaves it.
struct Restored
{
    using Inspect = std::function<void (Restored&)>;

    Restored (Path path, const StoredBytes& state, bool withEditor, const Inspect& inspect = {})
    {
        if (path == Path::startFile)
        {
            Settings::getStartFile().getParentDirectory().createDirectory();
            Settings::getStartFile().replaceWithText (state.text);
        }
        const auto started = juce::Time::getMillisecondCounterHiRes();
        processor = std::make_unique<ZelnProcessor>();
        if (path == Path::startFile)
            loadMs = juce::Time::getMillisecondCounterHiRes() - started;
        Settings::getStartFile().deleteFile();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        if (path == Path::hostChunk)
        {
            const auto loading = juce::Time::getMillisecondCounterHiRes();
            testsupport::load (*processor, state.chunk);
            loadMs = juce::Time::getMillisecondCounterHiRes() - loading;
        }
        if (path != Path::preset && inspect)
            inspect (*this);
        if (withEditor || path == Path::preset)
            open();
        if (path == Path::preset)
        {
            // As the browser saves it, then picked in the list; the window is closed and opened
            // again, which reads what the preset left in the tree.
            const auto file = PresetLibrary::folder().getChildFile ("Hostile.zelnpreset");
            file.replaceWithData (state.chunk.getData(), state.chunk.getSize());
            auto& browser = editor->presetBrowser;
            const auto loading = juce::Time::getMillisecondCounterHiRes();
            browser.show (*processor, *editor);
            browser.loadPreset (0);
            loadMs = juce::Time::getMillisecondCounterHiRes() - loading;
            file.deleteFile();
            if (inspect)
                inspect (*this);
            editor.reset();
            if (withEditor)
                open();
        }
    }

    ~Restored() { editor.reset(); }

    // No display here: the editor's clocks are run as a shown window's timers would run them.
    // The size it has before its first tick is the size the host opens the window at.
    void open()
    {
        editor.reset (static_cast<ZelnEditor*> (processor->createEditor()));
        openedAt = editor->getLocalBounds();
        editor->runTick();
    }

    void tick()
    {
        editor->runTick();
        editor->waveformScreen.timerCallback();
    }

    // One block with a held note; what it plays and where it leaves the magnets.
    void playBlock (juce::StringArray& faults)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (blocksPlayed++ == ZelnProcessor::restoreSilentBlocks)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            if (const auto first = testsupport::restoredRanges::firstOutside ("output", buffer.getReadPointer (ch), blockSize,
                                                                               -std::numeric_limits<float>::max(),
                                                                               std::numeric_limits<float>::max());
                first.isNotEmpty())
                faults.add (first);
        for (const auto& magnet : processor->magnets)
            if (magnet.exists && ! (magnet.x >= 0.0f && magnet.x <= 1.0f && magnet.y >= 0.0f && magnet.y <= 1.0f))
                faults.add ("magnet played at " + juce::String (magnet.x.load()) + ", " + juce::String (magnet.y.load()));
    }

    std::unique_ptr<ZelnProcessor> processor;
    std::unique_ptr<ZelnEditor> editor;
    juce::Rectangle<int> openedAt;
    int blocksPlayed = 0;
    double loadMs = 0.0;    // the restore by its way in; for the start file, the whole construction
};

// What the editor took from the state: its size, as it opened and now, and the looper view it shows.
void editorOutOfRange (const Restored& instance, juce::StringArray& faults)
{
    auto& e = *instance.editor;
    for (const auto size : { instance.openedAt, e.getLocalBounds() })
        if (size.getWidth() < PluginWindow::minWidth || size.getWidth() > PluginWindow::maxWidth
            || size.getHeight() < PluginWindow::minHeight || size.getHeight() > PluginWindow::maxHeight)
            faults.add ("window " + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight()));
    const auto& region = e.modules.get<LooperModule>().looper.strip.region;
    if (region.active && ! (region.start >= 0.0f && region.start <= region.end && region.end <= 1.0f))
        faults.add ("looper region");
}

// One row: the faults it finds, none when the instance came through whole; the time its
// restore took, when asked.
juce::StringArray runRow (Path path, const StoredBytes& state, bool withEditor, const Restored::Inspect& inspect = {},
                          double* loadMs = nullptr)
{
    juce::StringArray faults;
    Restored instance (path, state, withEditor, inspect);
    if (loadMs != nullptr)
        *loadMs = instance.loadMs;
    if (withEditor)
    {
        for (int t = 0; t < ticks; ++t)
        {
            for (int b = 0; b < blocksPerTick; ++b)
                instance.playBlock (faults);
            instance.tick();
        }
        testsupport::render (*instance.editor);
        editorOutOfRange (instance, faults);
    }
    else
        for (int b = 0; b < shortBlocks; ++b)
            instance.playBlock (faults);
    faults.addArray (testsupport::restoredValuesOutOfRange (*instance.processor));
    faults.removeDuplicates (false);
    return faults;
}

//==============================================================================
// What a restore kept of a full list, held entry by entry against what the state holds: the most
// the list may hold, in order, and for a list beyond that nothing of it past the most.
namespace fullLists = testsupport::fullLists;
using testsupport::StoredList;

void motionPathsKept (const ZelnProcessor& p, juce::StringArray& faults)
{
    constexpr int cap = MagnetRecorder::maxLoadedSteps;
    for (int t = 0; t < MagnetRecorder::numTracks; ++t)
    {
        const auto& track = p.magnetRecorder.tracks[t];
        const auto name = "track " + juce::String (t);
        if (track.pathX.size() != (size_t) cap || track.pathY.size() != (size_t) cap || ! track.hasPath)
        {
            faults.add (name + " keeps " + juce::String ((int) track.pathX.size()) + " steps");
            continue;
        }
        for (int k = 0; k < cap; ++k)
            if (track.pathX[(size_t) k] != fullLists::stepValue (k, fullLists::strideX)
                || track.pathY[(size_t) k] != fullLists::stepValue (k, fullLists::strideY))
            {
                faults.add (name + " step " + juce::String (k));
                break;
            }
    }
}

// The processor keeps the first entries; the editor's restore rebuilds the rack from every
// entry, and the processor then takes the rack: every module the first entries name is in it.
void spawnOrderKept (const Restored& instance, Path path, juce::StringArray& faults)
{
    constexpr int most = ZelnProcessor::maxSpawnEntries;
    const auto& p = *instance.processor;
    if (path == Path::preset)
    {
        const auto& rack = instance.editor->rack;
        for (int i = 0; i < most; ++i)
        {
            const auto entry = fullLists::orderEntry (i);
            if (entry.code == ModuleCode::freeze ? ! rack.isSpawned (entry.code) : rack.order.lastPosition (entry.code, entry.index) < 0)
                faults.add (juce::String ("rack without ") + entry.code + juce::String (entry.index));
        }
        return;
    }
    if (p.spawnCount != most)
        faults.add ("spawn count " + juce::String (p.spawnCount));
    for (int i = 0; i < juce::jmin (p.spawnCount, most); ++i)
        if (p.spawnCodes[(size_t) i] != fullLists::orderEntry (i).code || p.spawnIndices[(size_t) i] != fullLists::orderEntry (i).index)
        {
            faults.add ("spawn entry " + juce::String (i));
            break;
        }
}

// A count past the ring is no loop at all, as a count that does not fit has always been.
void looperKept (const ZelnProcessor& p, int times, juce::StringArray& faults)
{
    constexpr int ring = ZelnProcessor::looperCapacity;
    if (times > 1)
    {
        if (p.looperSamplesRecorded() != 0 || p.looperCaptured.load())
            faults.add ("a loop from a count past the ring");
        return;
    }
    if (p.looperSamplesRecorded() != ring)
        faults.add ("looper holds " + juce::String (p.looperSamplesRecorded()) + " samples");
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        for (int k = 0; k < ring; ++k)
        {
            const auto at = (size_t) m * ring + (size_t) k;
            if (p.looperX[at] != fullLists::loopedPosition (m, k, false) || p.looperY[at] != fullLists::loopedPosition (m, k, true))
            {
                faults.add ("looper sample " + juce::String (k) + " of magnet " + juce::String (m));
                break;
            }
        }
}

void freezeKept (const ZelnProcessor& p, juce::StringArray& faults)
{
    constexpr int capacity = Freeze::capacity;
    const auto& record = p.pendingFreezeRecord;
    if (! record.active || record.length != capacity || record.left.size() != (size_t) capacity
        || record.right.size() != (size_t) capacity)
    {
        faults.add ("frozen loop of " + juce::String ((int) record.left.size()) + " samples, length " + juce::String (record.length));
        return;
    }
    for (int k = 0; k < capacity; ++k)
        if (record.left[(size_t) k] != fullLists::frozenSample (k, false) || record.right[(size_t) k] != fullLists::frozenSample (k, true))
        {
            faults.add ("frozen sample " + juce::String (k));
            return;
        }
}

// Ten times the mappings is more attributes than the XML guard lets through: the whole state is
// refused, and the instance keeps the none it started with.
void mappingsKept (const ZelnProcessor& p, int times, juce::StringArray& faults)
{
    for (int slot = 0; slot < ModulationRouter::numTargets; ++slot)
        for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
        {
            const auto m = p.router.getMappings (slot)->get (k);
            const bool kept = m.active && m.source == fullLists::mappedSource (slot, k)
                              && m.amount == fullLists::mappedAmount (slot, k);
            if (times > 1 ? m.active : ! kept)
            {
                faults.add ("mapping " + juce::String (slot) + "/" + juce::String (k));
                return;
            }
        }
}

void listKept (const Restored& instance, Path path, StoredList list, int times, juce::StringArray& faults)
{
    const auto& p = *instance.processor;
    switch (list)
    {
        case StoredList::motionPaths: motionPathsKept (p, faults); break;
        case StoredList::spawnOrder:  spawnOrderKept (instance, path, faults); break;
        case StoredList::looper:      looperKept (p, times, faults); break;
        case StoredList::freeze:      freezeKept (p, faults); break;
        case StoredList::mappings:    mappingsKept (p, times, faults); break;
    }
}

} // namespace

//==============================================================================
class HostileStoredValue : public ::testing::TestWithParam<const char*>
{
protected:
    TempHome home;
};

// Each hostile value by all three ways in: they end in the same restore, but not every value
// reaches the same reader by each (the editor open for a preset writes its own size over the one
// the preset brings, before a new window reads it).
TEST_P (HostileStoredValue, RestoresOpensPlaysAndReadsBackWithinRange)
{
    const Keys keys (GetParam());
    for (const auto kind : everyKind)
    {
        auto state = savedState();
        if (! keys.makeHostile (state, kind))
            continue;
        const StoredBytes bytes (state);
        for (const auto path : everyPath)
        {
            const auto faults = runRow (path, bytes, true);
            EXPECT_TRUE (faults.isEmpty()) << GetParam() << " " << nameOf (kind) << " by " << nameOf (path) << ": "
                                           << faults.joinIntoString ("; ");
        }
    }
}

std::string rowName (const ::testing::TestParamInfo<const char*>& info)
{
    auto name = std::string (info.param);
    for (auto& c : name)
        c = std::isalnum ((unsigned char) c) != 0 ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (RootProperties, HostileStoredValue, ::testing::ValuesIn (rootRows), rowName);
INSTANTIATE_TEST_SUITE_P (MotionCaptures, HostileStoredValue, ::testing::ValuesIn (motionCaptureRows), rowName);
INSTANTIATE_TEST_SUITE_P (EveryParameterAtOnce, HostileStoredValue, ::testing::Values ("PARAM *"), rowName);

// Each parameter family apart, by the host's chunk and without the editor, which every
// parameter at once above has open: one hostile family cannot hide behind another.
class HostileParameterFamily : public ::testing::TestWithParam<Kind>
{
protected:
    TempHome home;
};

TEST_P (HostileParameterFamily, RestoresAndPlaysWithinRange)
{
    const auto kind = GetParam();
    juce::StringArray families;
    for (const auto& child : savedState())
        if (child.hasType ("PARAM"))
            families.addIfNotAlreadyThere (familyOf (child.getProperty ("id").toString()));

    for (const auto& family : families)
    {
        auto state = savedState();
        if (! Keys ("PARAM " + family).makeHostile (state, kind))
            continue;
        const auto faults = runRow (Path::hostChunk, StoredBytes (state), false);
        EXPECT_TRUE (faults.isEmpty()) << family << " " << nameOf (kind) << ": " << faults.joinIntoString ("; ");
    }
}

// A parameter's value is one number: the wrong length, the last kind, is for data and lists.
static_assert (everyKind[std::size (everyKind) - 1] == Kind::wrongLength);
INSTANTIATE_TEST_SUITE_P (EveryKind, HostileParameterFamily,
                          ::testing::ValuesIn (std::begin (everyKind), std::end (everyKind) - 1),
                          [] (const ::testing::TestParamInfo<Kind>& info) { return std::string (nameOf (info.param)); });

//==============================================================================
// Every list a restore reads holding the most an instance keeps of it, and ten times that, by all
// three ways in; what each way kept is checked as the restore leaves it (support/FullLists.h says
// what ten times is for each list).
struct FullListRow
{
    StoredList list;
    int times;
};

void PrintTo (const FullListRow& row, std::ostream* out)
{
    *out << fullLists::nameOf (row.list) << " x" << row.times;
}

class FullStoredList : public ::testing::TestWithParam<FullListRow>
{
protected:
    TempHome home;
};

TEST_P (FullStoredList, RestoresOpensPlaysAndKeepsTheMostTheListMayHold)
{
    const auto [list, times] = GetParam();
    const StoredBytes state (*fullLists::withList (savedState(), list, times));
    for (const auto path : everyPath)
    {
        juce::StringArray kept;
        double loadMs = 0.0;
        const auto faults = runRow (path, state, true, [&] (Restored& r) { listKept (r, path, list, times, kept); }, &loadMs);
        std::cout << fullLists::nameOf (list) << " x" << times << " by " << nameOf (path) << ": loaded in "
                  << juce::roundToInt (loadMs) << " ms" << std::endl;
        EXPECT_TRUE (faults.isEmpty()) << "by " << nameOf (path) << ": " << faults.joinIntoString ("; ");
        EXPECT_TRUE (kept.isEmpty()) << "by " << nameOf (path) << ": " << kept.joinIntoString ("; ");
    }
}

std::vector<FullListRow> fullListRows()
{
    std::vector<FullListRow> rows;
    for (const auto list : fullLists::everyList)
        for (const int times : { 1, 10 })
            rows.push_back ({ list, times });
    return rows;
}

INSTANTIATE_TEST_SUITE_P (FullLists, FullStoredList, ::testing::ValuesIn (fullListRows()),
                          [] (const ::testing::TestParamInfo<FullListRow>& info)
                          { return std::string (fullLists::nameOf (info.param.list)) + "_x" + std::to_string (info.param.times); });

// Mapping amounts that fit a float but lie far beyond what the editor sets (the huge row's 1e300
// fits none), on every mapping of the magnets' targets: magnet 1, which overdubs the loop that
// magnet 0 plays, would stand at no position and write none into the loop.
TEST (HostileStateTable, MappingAmountsFarBeyondTheEditorsRestoreWithinIt)
{
    TempHome home;
    constexpr int sources[] { 0, 1, 2, 12, 13, 14, 20, 32 };
    static_assert (std::size (sources) == ModulationRouter::mappingsPerTarget);
    for (const char* amount : { "3e38", "-3e38", "1e10", "5", "-5" })
    {
        auto state = savedState();
        for (int slot = ParamCache::firstMagnetSlot; slot < ParamCache::numEntries; ++slot)
            for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
            {
                const auto key = "mod_" + juce::String (slot) + "_" + juce::String (k);
                state.setProperty (key + "_src", sources[k], nullptr);
                state.setProperty (key + "_amt", amount, nullptr);
            }
        const auto faults = runRow (Path::hostChunk, StoredBytes (state), false);
        EXPECT_TRUE (faults.isEmpty()) << amount << ": " << faults.joinIntoString ("; ");
    }
}

// The table reaches every key: a saved state holds nothing that no row makes hostile.
TEST (HostileStateTable, EveryStoredKeyHasARow)
{
    TempHome home;
    const auto state = savedState();
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto family = familyOf (state.getPropertyName (i).toString());
        EXPECT_TRUE (std::any_of (std::begin (rootRows), std::end (rootRows), [&] (const char* row) { return family == row; }))
            << state.getPropertyName (i).toString();
    }
    for (const auto& child : state)
        if (child.hasType ("MotionCapture"))
            for (int i = 0; i < child.getNumProperties(); ++i)
            {
                const auto row = "MotionCapture " + child.getPropertyName (i).toString();
                EXPECT_TRUE (std::any_of (std::begin (motionCaptureRows), std::end (motionCaptureRows),
                                          [&] (const char* r) { return row == r; }))
                    << row;
            }
}

} // namespace HostileStateTableTests
