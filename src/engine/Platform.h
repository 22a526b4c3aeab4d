#pragma once

// Small reads of the operating system that the engine's diagnostics print.
namespace Platform
{

// The processor's thermal level where the system reports one; 0 elsewhere.
int thermalLevel() noexcept;

} // namespace Platform
