#pragma once

#include <memory>
#include <vector>

class RackModule;
class ZelnEditor;

// The kinds of rack module that keep their behaviour in a record of their own
// (src/editor/modules), one record per kind, in the order the editor wires them.
// The editor walks it to wire, spawn, despawn, tick, restore and colour them.
// Message thread only.
class ModuleTable
{
public:
    explicit ModuleTable (ZelnEditor& editor);
    ~ModuleTable();

    // The record of a code, or of the kind the code is one device of; null for a kind without one.
    RackModule* find (char code) const noexcept;

    // The record of a kind, by its class.
    template <typename Module>
    Module& get() const
    {
        auto* found = find (Module::kindCode);
        jassert (found != nullptr);
        return static_cast<Module&> (*found);
    }

    auto begin() const noexcept { return records.begin(); }
    auto end() const noexcept { return records.end(); }

private:
    std::vector<std::unique_ptr<RackModule>> records;
};
