#pragma once

#include "controls/OwnedMenu.h"
#include "editor/MagnetLooper.h"
#include "editor/modules/RackModule.h"

// The Recorder ("B"): the looper strip, its two cameras, the direction, retrigger and
// bar-length buttons and the Scrub knob. A spawn starts recording unless a loop plays; a
// despawn forgets the loop points and the view. What the audio thread owns (write head,
// speeds, host position) goes to it as a request.
class LooperModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::looper;

    explicit LooperModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    void spawned (int instance) override;
    void despawned (int instance) override;
    // The strip's play state, the buttons, then the strip's view and loop points.
    void syncFromParameters() override;
    // The retrigger, direction and bar-length buttons follow the host; the loop and play state do not.
    void followHostChanges() override;
    // The view to the processor, for a reopened editor; a shown strip follows the recording.
    void tick (bool light) override;
    std::vector<juce::Component*> helpFromClick() override;

    // The controls' callbacks.
    void resumeRecording();
    void capture();
    void playForward();
    void playBackward();
    void toggleRetrig();
    void showBarMenu();
    // The bar-length menu's result: 1..7 are its rows from "4 bars" to "1/16"; anything else is ignored.
    void barLengthChosen (int result);

    // A magnet was created: a shown recorder that is idle starts recording, as when it is spawned.
    void magnetCreated();
    // The retrigger, direction and bar-length buttons from the parameters.
    void syncButtons();

    MagnetLooper looper;
    KnobController scrub { "Scrub" };
    OwnedMenuWindow barLengthMenu;

private:
    // Hands the processor a request with the strip's region and the looper parameters.
    void requestChange (uint32_t bits);
    void writeDirection (bool forwardClicked);
    void syncPlayState();
    void syncView();
    void refreshStrip();
    void syncRegionToHost();

    MagnetLooper::LoopStrip::Region sentRegion;   // as the last tick left the parameters
};
