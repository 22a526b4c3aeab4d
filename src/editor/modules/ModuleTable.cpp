/*
 * Builds one record for each kind of rack module it lists and finds a record by its code. The
 * order of the pushes in the constructor is the order that begin() and end() give to the editor's
 * walks, so moving a line changes behaviour. Lookup asks each record through answers(), which lets
 * one record claim several codes. The table owns the records and they all refer to the same
 * editor, which therefore has to outlive them.
 */
#include "editor/modules/ModuleTable.h"

#include "editor/modules/ActionModule.h"
#include "editor/modules/AbsoluteModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/CpuModule.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/EnvelopeModule.h"
#include "editor/modules/ExtraFilterModule.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/modules/HardWallModule.h"
#include "editor/modules/LfoModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/LooperModule.h"
#include "editor/modules/MacroMacroModule.h"
#include "editor/modules/MagZoomModule.h"
#include "editor/modules/MainVolModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/NormalizeModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/SaveLoadModule.h"
#include "editor/modules/SaturatorModule.h"
#include "editor/modules/ScopeModule.h"
#include "editor/modules/SettingsModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/VoicesModule.h"
#include "editor/modules/WaveFollowerModule.h"

// Adding a kind: its record here, its row in ModuleCatalogue (code, instances, width, menu).
ModuleTable::ModuleTable (ZelnEditor& editor)
{
    // Constructors only receive the editor here; adding controls to its grid belongs in wire(), as
    // MacroModule and MonoModule do it.
    records.push_back (std::make_unique<ChorusModule> (editor));
    records.push_back (std::make_unique<SaturatorModule> (editor));
    records.push_back (std::make_unique<VoicesModule> (editor));      // its stepper's theme lines come first
    records.push_back (std::make_unique<DelayModule> (editor));
    records.push_back (std::make_unique<ReverbModule> (editor));
    records.push_back (std::make_unique<HardWallModule> (editor));
    records.push_back (std::make_unique<NormalizeModule> (editor));
    records.push_back (std::make_unique<ExtraFilterModule> (editor));
    records.push_back (std::make_unique<MainVolModule> (editor));
    records.push_back (std::make_unique<MonoModule> (editor));
    records.push_back (std::make_unique<MotionRecorderModule> (editor));
    records.push_back (std::make_unique<SettingsModule> (editor));
    records.push_back (std::make_unique<SaveLoadModule> (editor));
    records.push_back (std::make_unique<CpuModule> (editor));
    records.push_back (std::make_unique<ScopeModule> (editor));
    // The modulation sources.
    records.push_back (std::make_unique<MacroModule> (editor));
    records.push_back (std::make_unique<ActionModule> (editor));
    records.push_back (std::make_unique<WaveFollowerModule> (editor));
    records.push_back (std::make_unique<StepSeqModule> (editor));
    records.push_back (std::make_unique<SourceModule> (editor));
    records.push_back (std::make_unique<EnvelopeModule> (editor));
    records.push_back (std::make_unique<LfoModule> (editor));
    // This record and MacroMacroModule below are magnet knobs, not modulation sources, although
    // they stand under that heading. Their place here still sets when they are wired.
    records.push_back (std::make_unique<MagZoomModule> (editor));
    records.push_back (std::make_unique<AbsoluteModule> (editor));
    records.push_back (std::make_unique<MacroMacroModule> (editor));
    records.push_back (std::make_unique<LooperModule> (editor));
    records.push_back (std::make_unique<ExtraOscModule> (editor));
}

// Defaulted here because the header only forward-declares RackModule, and unique_ptr needs the
// complete type to delete a record.
ModuleTable::~ModuleTable() = default;

// The first record that answers wins, so a code claimed twice would hide the later record.
// MonoModule, for example, is pushed tenth, so nine records are asked before it.
RackModule* ModuleTable::find (char code) const noexcept
{
    for (const auto& record : records)
        if (record->answers (code))
            return record.get();
    // Callers of find() have to test for null. get() asserts and then dereferences, so it is meant
    // for kinds pushed in the constructor.
    return nullptr;
}
