#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controls/DisplayButton.h"
#include "controls/EnvStrip.h"
#include "controls/InfoButton.h"
#include "controls/InfoModeHost.h"
#include "controls/InfoPanel.h"
#include "controls/KnobController.h"
#include "controls/OwnedMenu.h"
#include "controls/LfoStrip.h"
#include "controls/MagnetNumberButton.h"
#include "controls/ModArrowButton.h"
#include "controls/PluginWindow.h"
#include "controls/PopupCaption.h"
#include "controls/SlotButton.h"
#include "controls/SlotGrid.h"
#include "controls/SpawnDropZone.h"
#include "controls/SpawnSystem.h"
#include "controls/StepSeqDisplay.h"
#include "controls/WaveformSelector.h"
#include "editor/ActionButton.h"
#include "editor/ColourPaletteBrowser.h"
#include "editor/CompactPresetBrowser.h"
#include "editor/EditorLayout.h"
#include "editor/FreezeButton.h"
#include "editor/KnobSync.h"
#include "editor/MagnetLooper.h"
#include "editor/MagnetMacro.h"
#include "editor/MemberArrays.h"
#include "editor/PauseButton.h"
#include "editor/PresetBrowser.h"
#include "editor/RackState.h"
#include "editor/SaveLoadPanel.h"
#include "editor/Settings.h"
#include "editor/SourceDevice.h"
#include "editor/StepSeqButtons.h"
#include "editor/ThemeFile.h"
#include "editor/WaveformScreen.h"
#include "editor/modules/ModuleParts.h"
#include "editor/modules/ModuleTable.h"
#include "engine/MagnetData.h"

class ZelnProcessor;

// The editor window: it owns every control, module panel and pop-up of the user
// interface, builds them all in its constructor (modules hidden), lays them out
// on the slot grid and refreshes them from a 30 Hz tick. One class whose code
// lives in one file per area of the window (see the file names); the members
// are public so that the areas' tests can reach them. Message thread only.
class ZelnEditor : public juce::AudioProcessorEditor,
                   public juce::DragAndDropContainer,
                   public juce::Timer,
                   public InfoModeHost
{
public:
    static constexpr int tickHz = 30;
    static constexpr int constructionRelayoutMs = 100;
    static constexpr int numMagnets = 8;
    static constexpr int numLfoStrips = 8;
    static constexpr int numStepSeqs = 8;
    static constexpr int numMotionRecorders = 8;
    static constexpr int numExtraOscs = 5;
    static constexpr int numWaveFollowers = 3;
    static constexpr int numSources = 4;
    static constexpr int numSpawnableEnvs = 6;         // ENV 3..8
    static constexpr int numFixedLfos = 2;             // LFO 1 and 2; the LFO module has the others
    static constexpr int firstSpawnableLfo = 2;        // LFO 3 is the LFO module's first
    static constexpr juce::uint32 assignArrowColour = 0xFF88FF88;

    // The fourteen per-magnet properties, in the order of the selected-magnet knobs and the macros.
    enum MagnetProperty : int
    {
        force, speed, downUp, leftRight, size, polarity, shape, resolution, phase, unfold, bend, delay, feedback, fx,
        numMagnetProperties
    };

    // The flat button look of every button that has no look of its own.
    class FlatButtonLnF : public juce::LookAndFeel_V4
    {
    public:
        static constexpr float cornerShare = 0.08f;
        static constexpr float downBrightening = 0.1f;
        static constexpr float hoverBrightening = 0.05f;
        static constexpr float toggledOverlayAlpha = 0.08f;
        static constexpr float captionShare = 0.6f;
        static constexpr float captionWidthShare = 0.5f;
        static constexpr float minCaptionHeight = 6.0f;

        ~FlatButtonLnF() override;

        // The fill of a button's background, without the toggled overlay.
        static juce::Colour fillColour (juce::Colour background, bool highlighted, bool down) noexcept;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                                   bool highlighted, bool down) override;
        // The caption grows with its button, as every text of the editor does with the window.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    using PresetBrowser = ::PresetBrowser;
    using ColourPaletteBrowser = ::ColourPaletteBrowser;
    using CompactPresetBrowser = ::CompactPresetBrowser;
    using SaveLoadPanel = ::SaveLoadPanel;
    using FreezeButton = ::FreezeButton;
    using StepSeqButtons = ::StepSeqButtons;

    using ModulePart = ::ModulePart;
    using ModuleParts = ::ModuleParts;

    //==========================================================================
    explicit ZelnEditor (ZelnProcessor&);
    ~ZelnEditor() override;

    void mouseDown (const juce::MouseEvent&) override;        // EditorRackMouse.cpp
    void mouseDrag (const juce::MouseEvent&) override;        // EditorRackMouse.cpp
    void paint (juce::Graphics&) override;
    void resized() override;                                  // EditorLayoutPass.cpp
    // Does nothing while the editor is not showing, else runs one tick.
    void timerCallback() override;

    //==========================================================================
    // Knob binding and assign indicators (EditorBinding.cpp)
    void bindKnobToParameter (KnobController& knob, const char* parameterId, int paletteIndex);
    // The parameter whose host changes the tick shows on the knob: the one it is bound to now. The
    // scale says how a plain value stands on the knob's own range, as the knob's writes invert it.
    // A knob that another control's drag also writes (an envelope's graph) waits while that drag is held.
    void followParameter (KnobController& knob, juce::RangedAudioParameter& parameter,
                          KnobSync::Scale scale = KnobSync::Scale::normalised, const DragGesture* otherWriter = nullptr);
    // Stops every assign arrow and LFO preview blinking; the router is left alone.
    void clearAssignIndicators();

    // Info mode (EditorInfoCursors.cpp)
    void updateInfoCursors (bool infoModeOn);
    void applyInfoMode (bool infoModeOn);
    // The info mode and help panel that this editor's controls use: its own.
    InfoButton& getInfoButton() noexcept override { return infoButton; }
    InfoPanel& getInfoPanel() noexcept override { return infoPanel; }

    // Rack (EditorRackWiring.cpp, EditorModuleTable.cpp)
    void setModuleMoveMode (bool on);
    ModuleParts getModuleParts (char code, int instance);
    int getSpawnIndexForComponent (juce::Component* c);

    // The tick (EditorTick.cpp) and the restore hand-off (EditorHandOff.cpp)
    void runTick();
    void handOffRestore();
    // A stepper's live value and modulation rows from the router.
    void refreshStepper (DisplayButton& stepper);

    // The knobs whose live modulation the tick shows, in its fixed order (EditorTick.cpp).
    using ModulationKnobList = std::vector<KnobController*>;
    const ModulationKnobList& modulationKnobs();
    // The first listed knob being dragged gives its target slot; -1 when none is.
    int draggedKnobSlot();
    double lastTickMs = 0.0;                  // the previous tick's length

    // A module's picture while move mode drags it (EditorRackMouse.cpp).
    static juce::Image makeModuleDragImage (juce::Colour colour, int cellWidth);

    //==========================================================================
    // Magnet editing (EditorMagnetHandlers.cpp)
    void updateMagnetKnobVisibility();
    void selectMagnet (int magnet);
    void followMagnetPanel();
    // The normalised change of a selected-magnet knob to the other multi-selected magnets,
    // inside the knob's drag when it has one.
    void forwardMagnetKnobDelta (const juce::String& base, float delta, DragGesture& gesture);
    void syncAllKnobsFromAPVTS();                             // EditorKnobSync.cpp
    void refreshAllModArcs();                                 // EditorKnobSync.cpp
    void applyFlickSpeed (float speed);
    void resetSpawnedMagnet (int magnet);
    void copyMagnetSettings (int fromMagnet, int toMagnet);
    void selectMagnetFromScreen (int magnet);
    void releaseMagnetGrabs (int magnet);
    void handleMagnetDeleted (int magnet);
    void endPositionAssign (int magnet);
    void resetMagnetTravel();
    void writeMagnetUpDown();
    void writeMagnetLeftRight();
    void showFxTypeMenu();
    // A new magnet in a slot, plus or minus, selected; it starts the looper recording when idle.
    void createMagnetInSlot (int slot, bool minus);
    // The FX menus' results: ids 1..12 are the types; anything else, and a closed editor, does nothing.
    void handleFxTypeMenuResult (int result);
    void handleMacroFxTypeMenuResult (int result);
    void toggleSpeedLR();
    void toggleSpeedDU();
    void toggleOpenLR();
    void toggleOpenDU();
    void addPlusMagnet();
    void addMinusMagnet();
    void spawnMagnetInSlot (int slot);
    void selectSlotMagnet (int slot);
    void toggleSlotMultiSelect (int slot);
    void deleteSlotMagnet (int slot);
    void setSlotPolarityColours (int slot, juce::Colour low, juce::Colour high, bool allMagnets);
    void setSlotGroupColour (int group, juce::Colour colour);
    void toggleSlotMute (int slot);
    void toggleSlotAnchor (int slot);
    void toggleSlotReverse (int slot);
    void toggleSlotPark (int slot);
    void setSlotGroup (int slot, int group);
    void copySlotMagnet (int fromSlot, int toSlot);
    void showSlotDropLabel (int slot);
    void showMacroFxTypeMenu();
    void toggleAction();
    void togglePause();
    void toggleAllSpeedLR();
    void toggleAllSpeedDU();
    void toggleAllOpenLR();
    void toggleAllOpenDU();

    //==========================================================================
    // Spawning and despawning (EditorSpawning.cpp). An instance of -1 takes the first free one; a
    // single module takes no instance. A source spawns the first device not shown and its instance
    // is its device; a motion recorder spawns the next one and despawns the newest; "Z" switches the
    // freeze on and off.
    void spawnModule (char code, int instance);
    void despawnModule (char code, int instance);
    // What the rack holds for the sound (its effects in order, Mono, extra oscillators and
    // wave followers) to the processor, which plays it whether or not an editor exists.
    void sendRackToProcessor();

    // A module taken out of the rack for a rebuild or after the host switched it off: hidden,
    // unregistered and its entry dropped. It writes no parameter, clears no mapping and leaves
    // the freeze alone.
    void removeModuleView (char code, int instance);

    // The plain value, converted by the parameter's own range, to the host; an unknown ID does nothing.
    void setParameterToValue (const juce::String& parameterId, float plainValue);

    // The lowest instance a kind's register does not hold, or -1.
    int findFreeLfoSlot() const noexcept;
    int findFreeEnvSlot() const noexcept;
    int findFreeStepSeqSlot() const noexcept;
    int findFreeExtraOscSlot() const noexcept;
    int findFreeWfSlot() const noexcept;


    // Rack editing (EditorRackEditing.cpp)
    // The "+" menu: the module kinds that can still be added.
    juce::PopupMenu buildSpawnMenu();
    void showSpawnMenu();
    // The menu's result callback; it holds the editor weakly.
    std::function<void (int)> makeSpawnMenuCallback();
    void handleSpawnMenuResult (int result);
    void moveSpawnedModule (int fromPosition, int toIndex);
    void handleScopeWindowClosed();

    // Full restore (EditorRestore.cpp)
    void restoreFullState (const juce::ValueTree& state);

    //==========================================================================
    // The controls' callbacks of the kinds with records, defined in the records' files
    // (src/editor/modules), where the behaviour lives.
    void writeDelayTime();
    juce::String formatDelayTime (int value) const;
    void setDelayTimeFromNormalised (float normalised);
    void delayTimeMappingChanged();
    void toggleHardWall();
    void toggleNormalize();
    void applyUnisonVoices();
    void applyUnisonDetune();
    void applyUnisonSpread();
    void toggleMono();
    void toggleGlideMode();
    void toggleMonoRetrigger();
    void openSettings();
    void colourCompressor (juce::Colour colour);
    void colourChorus (juce::Colour colour);
    void colourDelay (juce::Colour colour);
    void colourReverb (juce::Colour colour);
    void colourExtraFilter (juce::Colour colour);
    void colourOscillator (juce::Colour colour);
    void toggleMotionRecord (int track);
    void refreshRecButton (int track);
    void looperResumeRecording();
    void looperCapture();
    void looperForward();
    void looperBackward();
    void looperToggleRetrig();
    void showLooperBarMenu();
    // The bar-length menu's result: 1..7 are its rows from "4 bars" to "1/16"; anything else is ignored.
    void looperBarLengthChosen (int result);
    void applyExtraOscShape (int oscillator);
    void writeExtraOscKnob (juce::RangedAudioParameter* parameter, KnobController& knob);
    void extraOscMappingChanged (KnobController& knob);
    void setExtraOscGroupColour (int oscillator, juce::Colour colour);

    // The modulation sources' callbacks, defined in their records' files.
    void setMacroFromMod (float normalised);
    void writeMacro();
    void beginMacroGesture();
    void setMacroColour (juce::Colour colour);
    void toggleMacroAssign();
    void macroMappingChanged();
    void toggleAutoDamp();
    void toggleSameForm();
    void setActionColour (juce::Colour colour);
    void toggleActionAssign();
    void colourAction (juce::Colour colour);
    void toggleWaveFollowerAssign (int follower, bool on);
    void waveFollowerArrowClicked (int follower);
    void setWaveFollowerColour (int follower, juce::Colour colour);
    void setWaveFollowerArrowColour (int follower, juce::Colour colour);
    void colourWaveFollower (int follower, juce::Colour colour);
    void setStepSeqSourceColour (int sequencer, juce::Colour colour);
    void toggleStepSeqAssign (int sequencer);
    void writeStepValue (int sequencer, int step, float value);
    void toggleStepSeqRetrig (int sequencer);
    void toggleStepSeqPerNote (int sequencer);
    void showStepSeqNoteSyncMenu (int sequencer);
    void showStepSeqStepCountMenu (int sequencer);
    // The menus' results (1..19 note values with 1 "Off", 1..16 steps); anything else does nothing.
    void applyNoteSyncResult (int sequencer, int result);
    void applyStepCountResult (int sequencer, int result);
    // The button row, the step count and the Speed knob's look from the sequencer's parameters.
    void syncStepSeqButtons (int sequencer);
    void colourStepSeq (int sequencer, juce::Colour colour);
    void setSourceColour (int device, juce::Colour colour);
    void setSourceType (int device, ExtSource source);
    void toggleSourceAssign (int device);
    void syncSourceCaption (int device);
    void setEnvSourceColour (int envelope, juce::Colour colour);
    void toggleEnvAssign (int envelope);

    //==========================================================================
    // Oscillator, voice and effect controls (EditorVoiceHandlers.cpp)
    void leaveAssignMode();
    void applyOscShape (WaveformSelector::Shape shape);
    void writeOctaveShift();
    juce::String formatOctave (int value) const;
    void setOctaveFromNormalised (float normalised);
    void octaveMappingChanged();
    void toggleAutoZoom();
    void applyFlipPan();
    void toggleFreeze();
    // Arms a source with its indicator blinking, or only leaves assign mode when it is the armed one.
    // In info mode it does nothing.
    void toggleArmedSource (int source, ModArrowButton* arrow, LfoDisplay* preview = nullptr);

    // Envelope, LFO and step-sequencer controls (EditorModulationHandlers.cpp)
    void wireEnvCurveKnobs (EnvStrip& strip, const std::array<int, 3>& curveSlots,
                            const std::array<const char*, 3>& curveIds);
    void setEnvCurveFromMod (EnvStrip& strip, int curvePoint, float normalised);
    void assignEnvGroup (EnvStrip& strip, int source, const float* startAdsr, const float* endAdsr);
    void setEnv1Colour (juce::Colour colour);
    void setEnv2Colour (juce::Colour colour);
    void toggleEnv12Assign (EnvStrip& strip, int source);
    void colourEnvStrip (EnvStrip& strip, juce::Colour colour);
    void followEnvelopeKnobs (EnvStrip& strip);
    void setLfoKnobFromMod (KnobController& knob, const char* parameterId, float normalised);
    void applyLfoNoteSync (int lfo, double syncTime, double beats);
    void showLfoNoteSync (int lfo);
    void showLfoStripsFromParameters();
    void followLfoSwitches();
    void toggleLfoAssign (int lfo, int source, LfoStrip& strip);
    static void showLfoSpeedSynced (LfoStrip& strip, bool synced);
    void setLfo1Colour (juce::Colour colour);
    void wireLfoStrip (LfoStrip& strip, int lfo);
    // LFO 1..8: the editor's own two, then the LFO module's (LfoModule.cpp).
    LfoStrip& lfoStrip (int lfo);
    void bindLfoKnob (KnobController& knob, const char* parameterId);
    void bindLfoModKnob (KnobController& knob, const char* parameterId, int targetSlot);

    //==========================================================================
    // Colour theme file (EditorTheme.cpp)
    void loadColoursFromDisk();
    // Writes the colours changed since the file was last read into the file as it now stands,
    // then shows what it holds. A file that would grow past the size its reader takes keeps only
    // the colours this build reads. False, with the file left as it was and "Save failed" shown, when
    // the file is there but cannot be read, another process kept it too long, its lock cannot be
    // taken or the write failed.
    bool saveColoursToDisk();
    // "Save failed" on SET for a moment after a failed save, and beside the open colour pop-up
    // until a save writes or the pop-up closes; SET again after one that wrote.
    void showThemeSaveResult (bool written);
    PopupCaption colourSaveCaption;
    // The theme file's text for the editor's current colours.
    juce::String buildThemeText();
    void saveColoursOnChange();
    // A theme's lines given to every control, as a load gives them.
    void applyThemeLines (const juce::StringArray& lines);
    // The editor's colours, line by line, as the file last held them for it: what a save
    // compares with to find what the user changed since.
    void rememberThemeShown();
    std::vector<ThemeFile::Change> themeChangesSinceShown();
    std::map<juce::String, juce::String> themeShown;
    // The theme file's text as this editor last read or wrote it: a save that finds another
    // text shows what other editors wrote since.
    juce::String themeFileSeen;

    // Theme reads and writes asked for since construction; the tests count them.
    int themeLoads = 0;
    int themeSaves = 0;

    // Top bar, Save/Load and Settings (EditorPresetsAndSettings.cpp)
    void openSettingsPanel();
    void togglePresetBrowser();
    void openPresetBrowser();
    void openColourPalettes();
    void applySettingsVoices();

    // Reset to the state of a fresh instance (EditorLoadInit.cpp).
    void loadInit();
    // The FX caption of the first magnet whose record exists; "Clip" when none does.
    static juce::String firstMagnetFxCaption (const std::array<MagnetData, numMagnets>& magnets);

    // Group colours (EditorColourGroups.cpp)
    void colourGlobalSpeedDepth (juce::Colour colour);
    void colourSubOsc (juce::Colour colour);
    void colourPitchGain (juce::Colour colour);
    void colourPanOct (juce::Colour colour);
    void colourTransform (juce::Colour colour);
    void colourWaveform (juce::Colour colour);
    void colourFilter (juce::Colour colour);
    void colourPreFilter (juce::Colour colour);
    void colourMagnetShape (juce::Colour colour);
    void colourMagnetMotion (juce::Colour colour);
    void colourMagnetGlobal (juce::Colour colour);
    void colourEnv1 (juce::Colour colour);
    void colourEnv2 (juce::Colour colour);
    void colourLfo1 (juce::Colour colour);
    void colourLfo2 (juce::Colour colour);
    void colourLfo (int strip, juce::Colour colour);

    // One member of a colour group: its colour-group text and group-colour callback.
    struct ColourGroupMember
    {
        juce::Component* control = nullptr;
        juce::String* colourGroup = nullptr;
        std::function<void (juce::Colour)>* onGroupColour = nullptr;

        template <typename Control>
        static ColourGroupMember of (Control& c) { return { &c, &c.colourGroup, &c.onGroupColour }; }
    };

    // A colour group and the callback that serves it; callbacks of several like groups hold an index.
    struct ColourGroup
    {
        juce::String name;
        void (ZelnEditor::*recolour) (juce::Colour) = nullptr;
        void (ZelnEditor::*recolourHolding) (int, juce::Colour) = nullptr;
        int held = 0;
        std::vector<ColourGroupMember> members;
        std::function<void (juce::Colour)> recolourWith {};     // a module record's own
    };

    // The groups that the construction sets up last, in their order (EditorColourGroups.cpp).
    std::vector<ColourGroup> colourGroupTable();
    // Gives every control that stands for a modulation source that source's colour.
    void applySourceColours();
    static void showArrowColour (ModArrowButton& arrow, juce::Colour colour);
    static void showButtonTextColour (SlotButton& button, juce::Colour colour);
    // The value arc starts at twelve o'clock.
    static void makeBipolar (KnobController& knob);

    //==========================================================================
    // Macro, sources, step sequencers and looper (EditorWiringMacro.cpp, EditorWiringStepSeq.cpp)
    // The modulation sources that the editor's controls stand for; LFO n of 2..8 is source n + 3.
    static constexpr int env1Source = 0;
    static constexpr int env2Source = 1;
    static constexpr int lfo1Source = 2;
    static constexpr int lfoSourceOffset = 3;
    static constexpr int firstSpawnableEnvSource = 14;
    static constexpr int firstStepSeqSource = 20;
    static constexpr int firstWaveFollowerSource = 28;
    static constexpr int firstActionSource = 32;
    static constexpr int numTravelToggles = 4;
    static constexpr std::array<int, numSources> sourceDeviceSources { 13, 40, 41, 42 };
    static juce::Colour sourceDeviceColour (int device);

    // The router's colour of a source, kept in the state as "sourceColour_" + source, and the theme saved.
    void storeSourceColour (int source, juce::Colour colour);

    //==========================================================================
    bool bulkUpdate = false;            // set while the rack is rebuilt; resized() and the effect order wait
    bool moduleDragActive = false;      // set while mouseDrag starts a module drag
    ZelnProcessor& processor;

    // Frame
    PluginWindow frame;
    SlotGrid grid;
    WaveformScreen waveformScreen;

    // Main oscillator and output
    WaveformSelector oscShapeSelector;
    KnobController pitchKnob { "Pitch" };
    KnobController volumeKnob { "Volume" };

    // Main filter
    KnobController filterCutoffKnob { "Cutoff" };
    KnobController filterResoKnob { "Resonance" };
    KnobController filterDriveKnob { "Drive" };
    KnobController filterMorphKnob { "LP/BP/HP" };
    KnobController filterSlopeKnob { "Slope" };
    KnobController filterVowelKnob { "Vowel" };
    KnobController filterFormantKnob { "Formant" };
    KnobController filterDryWetKnob { "Dry/Wet" };

    // Settings and presets
    PresetBrowser presetBrowser;
    ColourPaletteBrowser paletteBrowser;
    CompactPresetBrowser compactPresets;
    Settings settings;

    // Pre-filter
    KnobController pfCycleSkipKnob { "Cycle Skip" };
    KnobController pfCurvatureKnob { "Curvature" };
    KnobController pfCutoffKnob { "Prefilter" };
    KnobController pfResoKnob { "Resonance" };
    KnobController pfDryWetKnob { "Dry/Wet" };

    // Magnet slots
    std::array<MagnetNumberButton, numMagnets> slotButtons = MemberArrays::indexed<MagnetNumberButton, numMagnets>();
    juce::Label slotDropMarker;
    SlotButton minusMagnetButton { "-" };
    static constexpr const char* topSetCaption = "SET";
    juce::TextButton topSetButton { topSetCaption };
    juce::TextButton topSaveButton { "SAVE" };
    SlotButton plusMagnetButton { "+" };

    // Selected magnet, indexed by MagnetProperty
    std::array<KnobController, numMagnetProperties> magnetKnobs { {
        KnobController ("Force"), KnobController ("Speed"), KnobController ("Down/Up"), KnobController ("Left/Right"),
        KnobController ("Size"), KnobController ("Polarity"), KnobController ("Shape"), KnobController ("Resolution"),
        KnobController ("Phase"), KnobController ("Unfold"), KnobController ("Bend"), KnobController ("Delay"),
        KnobController ("Feedback"), KnobController ("FX") } };
    SlotButton fxTypeButton { "Clip" };
    SlotButtonGroup travelGroup { SlotButtonGroup::fourRows, { "Speed L/R", "Speed D/U", "Open L/R", "Open D/U" } };

    // Rack
    SpawnSystem spawnSystem { grid };

    // Envelopes 1 and 2 and LFO 1 and 2
    EnvStrip env1Strip;
    EnvStrip env2Strip;
    std::array<LfoStrip, numFixedLfos> lfoStrips = MemberArrays::of<LfoStrip, numFixedLfos> (0);

    // Magnet macros, indexed by MagnetProperty
    std::array<MagnetMacro, numMagnetProperties> magnetMacros { {
        MagnetMacro ("Force"), MagnetMacro ("Speed"), MagnetMacro ("Up/Down"), MagnetMacro ("Left/Right"),
        MagnetMacro ("Size"), MagnetMacro ("Polarity"), MagnetMacro ("Shape"), MagnetMacro ("Resolution"),
        MagnetMacro ("Phase"), MagnetMacro ("Unfold"), MagnetMacro ("Bend"), MagnetMacro ("Delay"),
        MagnetMacro ("Feedback"), MagnetMacro ("FX") } };
    SlotButton macroFxTypeButton { "Clip" };

    // Global magnet controls
    ActionButton actionButton;
    SlotButton rawButton { "RAW" };
    KnobController magCenterKnob { "Center M" };
    PauseButton pauseButton;

    // Panning and octave layers, and the travel toggles of all magnets
    KnobController pan12Knob { "Pan 1&2" };
    KnobController pan12DetuneKnob { "Detune" };
    KnobController panSplitKnob { "+1 Oct" };
    KnobController splitDetuneKnob { "+1 Det" };
    KnobController oct2UpKnob { "+2 Oct" };
    KnobController oct2DetuneKnob { "+2 Det" };
    SlotButtonGroup globalTravelGroup { SlotButtonGroup::fourRows, { "Speed L/R", "Speed D/U", "Open L/R", "Open D/U" } };

    // Octave
    DisplayButton octaveButton { "Octave" };

    // Waveform transform
    KnobController zoomYKnob { "Zoom Y" };
    KnobController zoomXKnob { "Zoom X" };
    KnobController warpXKnob { "Warp X" };
    KnobController centerXKnob { "Center X" };
    KnobController straightMKnob { "Straight M" };
    KnobController phaseKnob { "Phase" };
    KnobController noiseKnob { "Noise" };
    KnobController centerYKnob { "Center Y" };
    SlotButton autoZoomButton { "Auto\nZoom" };

    // Sub oscillator
    KnobController subKnob { "Sub" };
    KnobController subBlendKnob { "SubBlend" };
    KnobController subSourceKnob { "SubSource" };

    // Flip pan and the global speed and depth
    KnobController flipPanKnob { "Flip Pan" };
    KnobController magSpeedKnob { "Mag Speed" };
    KnobController lfoSpeedKnob { "LFO Speed" };
    KnobController lfoDepthKnob { "LFO Depth" };
    KnobController envSpeedKnob { "ENV Speed" };
    KnobController envDepthKnob { "ENV Depth" };
    KnobController allSpeedKnob { "All Speed" };
    KnobController allDepthKnob { "All Depth" };
    KnobController allKnob { "All" };

    // The spawn order with the spawned flags and instance lists, and the drop zone over the rack
    RackState rack;
    SpawnDropZone dropZone;

    // The module kinds that keep their controls and behaviour in a record of their own
    ModuleTable modules { *this };

    // Top-bar toggles
    FreezeButton freezeButton;

    // Info mode
    InfoButton infoButton;
    InfoPanel infoPanel;
    bool infoMode = false;              // mirrors the info button; buttons made by the editor test it

    // Magnet selection
    int selectedMagnet = 0;
    std::array<bool, numMagnets> multiSelection {};

    // Look and feel
    FlatButtonLnF flatLookAndFeel;

private:
    // The areas' wiring, in the order the constructor runs it.
    void wireOscillatorVoiceAndFilter();      // EditorWiringVoice.cpp
    void wireMagnetPanel();                   // EditorWiringMagnetPanel.cpp
    void wireTopBarAndEffects();              // EditorWiringTopBar.cpp
    void wireRack();                          // EditorRackWiring.cpp
    void wireEnvelopesAndLfos();              // EditorWiringEnvLfo.cpp
    void wireMacrosAndSources();              // EditorWiringMacro.cpp
    void wireSettingsAndSaveLoad();           // EditorWiringSettings.cpp
    void wireVoiceEnvelopes();                // EditorWiringEnvLfo.cpp, after the Settings wiring
    void applyStripTextColour();
    void applyStoredWindowSize();
    // Adds components to the grid, shown or hidden.
    void addToGrid (std::initializer_list<juce::Component*> components, bool visible);
    void wireColourGroups();                  // EditorColourGroups.cpp

    // Wiring II's steps and the handlers' shared writes.
    void wireGlobalTravelGroup();
    void installThemeSaves();
    void colourEnvelopeGroup (EnvStrip& strip, juce::Colour colour);
    void colourLfoGroup (LfoStrip& strip, juce::Colour colour);
    // One of the global travel toggles to every magnet; false in info mode, where it flips back.
    bool writeTravelOfAllMagnets (int toggle, const char* suffix);
    void remapMagnetForOpenDU (int magnet, bool on);
    // Points a selected-magnet knob, its callbacks and its target slot at base + magnet.
    void rebindMagnetKnob (KnobController& knob, const juce::String& base, int magnet);

    // The hand-off's steps (EditorHandOff.cpp).
    void removeModulesForRestore();
    void respawnFromOrder (const juce::String& codes, const juce::String& indices);
    void restoreOwnStates();

    // The full restore's steps (EditorRestore.cpp, EditorKnobSync.cpp); Load Init's too.
    void despawnAllModules();
    void syncMagnetSlotsFromRecords();
    void resyncKnobsForRestore();

    // Load Init's steps (EditorLoadInit.cpp).
    void clearMagnetsForInit();
    void emptyMagnetSlot (int magnet);

    // The layout pass's steps (EditorLayoutPass.cpp).
    bool applyResizeLimits();
    void saveLayoutState (int width, int height);
    void copySpawnOrderToProcessor (const juce::String& codes, const juce::String& indices);
    void applyNameStripHeights (int height);
    void placeFixedControls();
    void placeRack (const EditorLayout::RackPlan& plan, int totalRows);
    void updateRowGaps();

    // The tick's sections (EditorTick.cpp, EditorMacroTick.cpp, EditorModuleDisplays.cpp).
    void showSelectedMagnetPosition();
    void refreshLiveValues();
    // An effect module the host switched on or off through its presence parameter is shown or
    // hidden; nothing is written back.
    void followPresenceParameters();
    // Every control bound to a parameter (knobs, switches, steppers) shows the parameter's value
    // after a host change.
    void followBoundControls();
    void showSource1Arcs();
    void logCacheStatus();
    void handOverEditorState();
    void showMacroGrabs();
    void runMagnetMacros();
    void refreshModuleDisplays();
    void refreshSlotButtons();
    void refreshFreezeButton();
    void refreshPositionModMarks();

    // Delete mode and module drags (EditorRackMouse.cpp).
    bool pressHitsModule (char code, int instance, const juce::Component* pressed);
    bool despawnModuleAt (const juce::Component* pressed);
    juce::Component* findDraggedModule (const juce::MouseEvent& e, int& position);
    juce::Colour moduleDragColour (int position);

    ModulationKnobList modulationKnobList {};
    bool modulationKnobListBuilt = false;
    // Every bound knob with the parameter it is bound to now, for followBoundControls.
    struct BoundKnob
    {
        KnobController* knob;
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* raw;            // what the blocks play: a macro's grab moves it unheard
        KnobSync::Scale scale;
        const DragGesture* otherWriter;     // another control's drag that writes the knob too, or null
    };
    std::vector<BoundKnob> boundKnobs;
    // Each magnet macro's per-magnet parameters, looked up once.
    std::array<std::array<juce::RangedAudioParameter*, numMagnets>, numMagnetProperties> magnetMacroParameters {};
    bool magnetMacroParametersBound = false;

    // The steps of spawning and despawning (EditorSpawning.cpp).
    void showModule (char code, int instance, bool visible);
    InstanceList* registerOf (char code) noexcept;
    void spawnNextSource();
    void spawnNextMotionRecorder();
    void switchFreeze (bool on);
    void despawnSource (int device);
    void despawnNewestMotionRecorder();
    void writePresence (char code, int instance, bool present);
    void appendEntry (char code, int instance);
    void removeEntry (int position, char code);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelnEditor)
};
