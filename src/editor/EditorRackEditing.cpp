#include "editor/PluginEditor.h"
#include "editor/modules/SourceModule.h"
#include "processor/PluginProcessor.h"

// Rack editing: the "+" menu, moving a module in the spawn order and the scope window's close.

namespace
{
namespace MC = ModuleCode;

// The menu kinds whose instances are counted by the editor, not by a spawned flag.
bool isSourceKind (char code) noexcept { return code == MC::sources[0]; }

const ModuleKind* kindForMenuId (int id) noexcept
{
    if (id == 0)
        return nullptr;
    for (const auto& kind : ModuleCatalogue::kinds)
        if (kind.menuCaption != nullptr && kind.menuId == id)
            return &kind;
    return nullptr;
}
} // namespace

// The catalogue lists the menu's kinds in menu order: modulators, then effects, then the CPU
// meter, with a separator where the run of effects starts and ends. The menu adds a separator
// only after an item, so an empty run leaves none.
juce::PopupMenu ZelnEditor::buildSpawnMenu()
{
    juce::PopupMenu menu;
    bool lastWasEffect = false;

    for (const auto& kind : ModuleCatalogue::kinds)
    {
        if (kind.menuCaption == nullptr)
            continue;

        const bool effect = ModuleCatalogue::isEffect (kind.code);
        if (effect != lastWasEffect)
            menu.addSeparator();
        lastWasEffect = effect;

        int present = 0, limit = kind.instances;
        if (isSourceKind (kind.code))
        {
            limit = numSources;
            for (int device = 0; device < numSources; ++device)
                present += modules.get<SourceModule>().isShown (device) ? 1 : 0;
        }
        else if (const auto* list = registerOf (kind.code))
            present = list->count;
        else
            present = rack.isSpawned (kind.code) ? 1 : 0;

        if (present < limit)
            menu.addItem (kind.menuId, kind.menuCaption);
    }
    return menu;
}

void ZelnEditor::showSpawnMenu()
{
    buildSpawnMenu().showMenuAsync (juce::PopupMenu::Options(), makeSpawnMenuCallback());
}

std::function<void (int)> ZelnEditor::makeSpawnMenuCallback()
{
    return [safe = juce::Component::SafePointer<ZelnEditor> (this)] (int result)
    {
        if (auto* editor = safe.getComponent())
            editor->handleSpawnMenuResult (result);
    };
}

void ZelnEditor::handleSpawnMenuResult (int result)
{
    const auto* kind = kindForMenuId (result);
    if (kind == nullptr)
        return;

    spawnModule (kind->code, -1);
}

// The window's close button has hidden it already; the rest is a despawn.
void ZelnEditor::handleScopeWindowClosed()
{
    despawnModule (MC::scope, 0);
}

void ZelnEditor::moveSpawnedModule (int fromPosition, int toIndex)
{
    if (! rack.order.move (fromPosition, toIndex))
        return;
    spawnSystem.setDragMode (false);
    sendRackToProcessor();
    resized();
}
