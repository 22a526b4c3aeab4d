#include "editor/PluginEditor.h"
#include "editor/modules/SourceModule.h"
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

// The kinds in the order delete mode tries them; kinds with a record that this list
// does not name come after it.
constexpr char deleteOrder[] {
    ModuleCode::macro, ModuleCode::absolute, ModuleCode::macroMacro, ModuleCode::sources[0], ModuleCode::stepSeq,
    ModuleCode::chorus, ModuleCode::saturator, ModuleCode::delay, ModuleCode::extraOsc, ModuleCode::mainVol,
    ModuleCode::waveFollower, ModuleCode::reverb, ModuleCode::hardWall, ModuleCode::normalize, ModuleCode::action,
    ModuleCode::looper, ModuleCode::motionRecorder, ModuleCode::extraFilter, ModuleCode::mono, ModuleCode::info,
    ModuleCode::magZoom, ModuleCode::settings, ModuleCode::saveLoad, ModuleCode::cpu, ModuleCode::voices,
    ModuleCode::lfo, ModuleCode::envelope,
};

// The first module pressed, in delete order, goes: of several instances the newest first,
// and any recorder pressed removes the newest one.
bool ZelnEditor::despawnModuleAt (const juce::Component* pressed)
{
    auto pressedInstance = [this, pressed] (char code) -> int
    {
        if (ModuleCode::sourceIndex (code) >= 0)
        {
            for (int device = numSources; --device >= 0;)
                if (modules.get<SourceModule>().isShown (device)
                    && pressHitsModule (ModuleCode::sources[(size_t) device], device, pressed))
                    return device;
            return -1;
        }
        if (code == ModuleCode::motionRecorder)
        {
            for (int k = rack.motionRecorders; --k >= 0;)
                if (pressHitsModule (code, k, pressed))
                    return k;
            return -1;
        }
        if (const auto* list = registerOf (code))
        {
            for (int i = list->count; --i >= 0;)
                if (pressHitsModule (code, list->indices[(size_t) i], pressed))
                    return list->indices[(size_t) i];
            return -1;
        }
        return rack.isSpawned (code) && pressHitsModule (code, 0, pressed) ? 0 : -1;
    };
    auto tryKind = [this, &pressedInstance] (char code)
    {
        const int instance = pressedInstance (code);
        if (instance < 0)
            return false;
        despawnModule (code, instance);
        return true;
    };

    for (auto code : deleteOrder)
        if (tryKind (code))
            return true;
    for (const auto& record : modules)
        if (std::find (std::begin (deleteOrder), std::end (deleteOrder), record->code) == std::end (deleteOrder)
            && tryKind (record->code))
            return true;
    return false;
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
