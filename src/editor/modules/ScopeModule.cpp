#include "editor/modules/ScopeModule.h"

#include "processor/PluginProcessor.h"

void ScopeModule::switchEngine (int, bool on)
{
    editor.processor.scopeOn = on;
    if (! on && window != nullptr)
        window->setVisible (false);
}

// The window's close button hides it; the editor then takes the module out of the rack.
void ScopeModule::spawned (int)
{
    if (window == nullptr && makeWindow)
    {
        window = makeWindow();
        if (window != nullptr)
            window->onClose = [safe = juce::Component::SafePointer<ZelnEditor> (&editor)]
            {
                if (auto* e = safe.getComponent())
                    e->handleScopeWindowClosed();
            };
    }
    if (window != nullptr)
        window->setVisible (true);
}

void ScopeModule::editorClosing()
{
    window.reset();
}
