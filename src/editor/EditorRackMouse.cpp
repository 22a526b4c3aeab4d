#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Presses and drags over the rack: delete mode removes the module under a press,
// move mode drags a module to the drop zone. The editor hears every press inside the
// grid as a mouse listener, and its own presses as a component.

namespace
{
constexpr int minimumDragPixels = 5;
constexpr int smallestImageCell = 8;
constexpr int fallbackImageSize = 40;
constexpr float imageInset = 2.0f;
constexpr float imageCorner = 4.0f;
constexpr float imageFillAlpha = 0.7f;
constexpr float imageOutline = 1.5f;
constexpr float imageOutlineBrightening = 0.3f;
constexpr juce::uint32 moduleWithoutStrip = 0xFF888888;

// A press belongs to a component when it is that component or lies inside it.
bool liesIn (const juce::Component* pressed, const juce::Component* part) noexcept
{
    return part != nullptr && pressed != nullptr && (pressed == part || part->isParentOf (pressed));
}
} // namespace

juce::Image ZelnEditor::makeModuleDragImage (juce::Colour colour, int cellWidth)
{
    const int size = cellWidth < smallestImageCell ? fallbackImageSize : cellWidth;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> box (imageInset, imageInset, (float) size - 2.0f * imageInset,
                                      (float) size - 2.0f * imageInset);
    g.setColour (colour.withAlpha (imageFillAlpha));
    g.fillRoundedRectangle (box, imageCorner);
    g.setColour (colour.brighter (imageOutlineBrightening));
    g.drawRoundedRectangle (box, imageCorner, imageOutline);
    return image;
}

bool ZelnEditor::pressHitsModule (char code, int instance, const juce::Component* pressed)
{
    for (const auto& part : getModuleParts (code, instance))
        if (liesIn (pressed, part.component))
            return true;
    return false;
}

// The modules in the order delete mode tries them; the first one pressed goes.
bool ZelnEditor::despawnModuleAt (const juce::Component* pressed)
{
    auto single = [this, pressed] (char code, void (ZelnEditor::*despawn)())
    {
        if (! rack.isSpawned (code) || ! pressHitsModule (code, 0, pressed))
            return false;
        (this->*despawn)();
        return true;
    };
    auto newestFirst = [this, pressed] (const InstanceList& list, char code, void (ZelnEditor::*despawn) (int))
    {
        for (int i = list.count; --i >= 0;)
        {
            const int instance = list.indices[(size_t) i];
            if (pressHitsModule (code, instance, pressed))
            {
                (this->*despawn) (instance);
                return true;
            }
        }
        return false;
    };
    auto sources = [this, pressed]
    {
        for (int device = numSources; --device >= 0;)
            if (sourceDevices[(size_t) device].isVisible()
                && pressHitsModule (ModuleCode::sources[(size_t) device], device, pressed))
            {
                despawnSource (device);
                return true;
            }
        return false;
    };
    // Any recorder pressed removes the newest one.
    auto recorders = [this, pressed]
    {
        for (int k = rack.motionRecorders; --k >= 0;)
            if (pressHitsModule (ModuleCode::motionRecorder, k, pressed))
            {
                despawnMotionRecorder (k);
                return true;
            }
        return false;
    };

    return single (ModuleCode::macro, &ZelnEditor::despawnMacro)
        || single (ModuleCode::absolute, &ZelnEditor::despawnAbsolute)
        || single (ModuleCode::macroMacro, &ZelnEditor::despawnMacroMacro)
        || sources()
        || newestFirst (rack.stepSeqs, ModuleCode::stepSeq, &ZelnEditor::despawnStepSeq)
        || single (ModuleCode::chorus, &ZelnEditor::despawnChorus)
        || single (ModuleCode::saturator, &ZelnEditor::despawnTanhComp)
        || single (ModuleCode::delay, &ZelnEditor::despawnDelay)
        || newestFirst (rack.extraOscs, ModuleCode::extraOsc, &ZelnEditor::despawnExtraOsc)
        || single (ModuleCode::mainVol, &ZelnEditor::despawnMainVol)
        || newestFirst (rack.waveFollowers, ModuleCode::waveFollower, &ZelnEditor::despawnWaveFollower)
        || single (ModuleCode::reverb, &ZelnEditor::despawnReverb)
        || single (ModuleCode::hardWall, &ZelnEditor::despawnHardWall)
        || single (ModuleCode::normalize, &ZelnEditor::despawnNormalize)
        || single (ModuleCode::action, &ZelnEditor::despawnAction)
        || single (ModuleCode::looper, &ZelnEditor::despawnLooper)
        || recorders()
        || single (ModuleCode::extraFilter, &ZelnEditor::despawnExtraFilter)
        || single (ModuleCode::mono, &ZelnEditor::despawnMono)
        || single (ModuleCode::info, &ZelnEditor::despawnInfo)
        || single (ModuleCode::magZoom, &ZelnEditor::despawnMagZoom)
        || single (ModuleCode::settings, &ZelnEditor::despawnSettings)
        || single (ModuleCode::saveLoad, &ZelnEditor::despawnSaveLoad)
        || single (ModuleCode::cpu, &ZelnEditor::despawnCpu)
        || single (ModuleCode::voices, &ZelnEditor::despawnVoices)
        || newestFirst (rack.lfos, ModuleCode::lfo, &ZelnEditor::despawnLfo)
        || newestFirst (rack.envs, ModuleCode::envelope, &ZelnEditor::despawnEnv);
}

void ZelnEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! spawnSystem.isDeleteMode())
        return;

    // Only a press on a module's own component counts: the grid, the frame and the
    // empty cells hold every module and must not remove any of them.
    const auto* pressed = e.eventComponent;
    if (despawnModuleAt (pressed))
    {
        spawnSystem.setDeleteMode (false);
        return;
    }

    // The minus button's own click decides what a press on the spawn buttons does.
    if (liesIn (pressed, &spawnSystem))
        return;
    spawnSystem.setDeleteMode (false);
}

juce::Component* ZelnEditor::findDraggedModule (const juce::MouseEvent& e, int& position)
{
    auto* pressed = e.eventComponent;
    position = -1;
    if (pressed == nullptr)
        return nullptr;

    // The drop zone covers the rack in move mode: find the module under the press beneath it.
    if (pressed == &dropZone)
    {
        const auto at = grid.getLocalPoint (pressed, e.mouseDownPosition);
        for (int i = grid.getNumChildComponents(); --i >= 0;)
        {
            auto* child = grid.getChildComponent (i);
            if (child == &dropZone || ! child->getBounds().toFloat().contains (at))
                continue;
            position = getSpawnIndexForComponent (child);
            if (position >= 0)
                return child;
        }
        return nullptr;
    }

    position = getSpawnIndexForComponent (pressed);
    if (position < 0)
    {
        auto* parent = pressed->getParentComponent();
        if (parent == nullptr)
            return nullptr;
        position = getSpawnIndexForComponent (parent);
    }
    return position >= 0 ? pressed : nullptr;
}

juce::Colour ZelnEditor::moduleDragColour (int position)
{
    const auto parts = getModuleParts (rack.order.codes[(size_t) position], rack.order.indices[(size_t) position]);
    for (const auto& part : parts)
    {
        if (auto* knob = dynamic_cast<KnobController*> (part.component))
            return knob->knob.stripColour;
        if (auto* stepper = dynamic_cast<DisplayButton*> (part.component))
            return stepper->stripColour;
    }
    return juce::Colour (moduleWithoutStrip);
}

void ZelnEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (moduleDragActive || ! spawnSystem.isDragMode() || e.getDistanceFromDragStart() < minimumDragPixels)
        return;

    int position = -1;
    auto* source = findDraggedModule (e, position);
    if (source == nullptr)
        return;

    moduleDragActive = true;
    const auto image = makeModuleDragImage (moduleDragColour (position), grid.getCellWidth());
    startDragging ("spawn:" + juce::String (position), source, juce::ScaledImage (image, 1.0), false, nullptr,
                   &e.source);
    moduleDragActive = false;
}
