#pragma once

// Values that many of the engine's stages share.

// A knob or value this close to 0 counts as off: what it drives is skipped and sounds as if absent.
inline constexpr float offThreshold = 0.001f;

// The most samples a voice renders in one piece; its stages size their scratch buffers by it.
inline constexpr int maxVoiceSubBlock = 512;

// Factors this close to 1 count as 1.
inline constexpr float unityBand = 0.0001f;

inline constexpr float msToSeconds = 0.001f;
inline constexpr double secondsPerMinute = 60.0;
inline constexpr float log2Of10 = 3.3219280948873622f;
