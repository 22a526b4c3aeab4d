#pragma once

#include <JuceHeader.h>
#include <functional>
#include <optional>

class ModulationRouter;
struct MagPosModData;
struct ModAssignVisual;

// How a modulation source swings a control when it is assigned.
namespace ModSourceKind
{
    inline constexpr int macro = 12;
    inline constexpr int source1 = 13;
    inline constexpr int firstStepSeq = 20;
    inline constexpr int lastStepSeq = 27;

    // Envelopes and Action start at the control's value and run one way.
    inline bool isUnipolar (int s) noexcept
    {
        return s == 0 || s == 1 || (s >= 14 && s <= 19) || (s >= 32 && s <= 39);
    }
    inline bool isMacroOrSource1 (int s) noexcept { return s == macro || s == source1; }
    inline bool isStepSeq (int s) noexcept { return s >= firstStepSeq && s <= lastStepSeq; }
}

// Drag-to-assign: while a modulation source is armed, a click or a vertical
// drag on a control writes a mapping of that source onto the control's target
// slot instead of moving the control. Every modulatable control embeds one and
// asks it first in its mouse handlers; it draws nothing but fills the face's
// ModAssignVisual. Message thread only.
class ModAssignFunctional
{
public:
    static constexpr float dragThreshold = 0.002f;
    static constexpr float minSpan = 0.01f;

    // Runs after an add (true) or a removal (false); source -1 after the slot was cleared.
    std::function<void (int targetSlot, int source, bool created)> onMappingChanged;
    // Asks the owner to move the control's base value.
    std::function<void (float normalised)> onSetNormalised;

    ModulationRouter* router = nullptr;
    int targetSlot = -1;

    // Each returns true when it took the event; the owner then only repaints.
    bool handleMouseDown (const juce::MouseEvent& e, float n, float centreX, ModAssignVisual* visual,
                          int stripHeight, float controlHeight);
    bool handleMouseDrag (const juce::MouseEvent& e, float n, ModAssignVisual* visual);
    bool handleMouseUp (const juce::MouseEvent& e, float n, ModAssignVisual* visual);

    static float mouseToArcNorm (const juce::MouseEvent& e, float centreX, float centreY) noexcept;

    // Puts a source on a magnet's position; returns the base point the magnet moves to.
    static juce::Point<float> assignMagnetPosition (int source, MagPosModData& data,
                                                    float x0, float y0, float x1, float y1) noexcept;

    bool isActive() const noexcept { return active; }
    bool startedInCentre() const noexcept { return active && inCentre; }
    // For targets without a dial (an envelope's curve dots): the press just taken assigns as a
    // centre press, so its range starts at the value n, not at a point of a sweep it has not.
    void treatAsCentrePress (float n) noexcept
    {
        inCentre = true;
        anchorNorm = currentNorm = lastNorm = n;
    }

private:
    bool slotHasArmedSource() const;
    float centreClickAmount (float n) const;
    void addMapping (float amount, std::optional<float> centreOn);
    void removeMapping();

    bool active = false;
    bool dragStarted = false;
    bool inCentre = false;
    float anchorNorm = 0.0f;
    float currentNorm = 0.0f;
    float lastNorm = 0.0f;
    float dragOffset = 0.0f;
    int direction = 0;
    bool hadMapping = false;
    int source = -1;
    bool popupClick = false;
};
