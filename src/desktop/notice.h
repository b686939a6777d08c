// Notices: a short line of text over a run's picture for two seconds ("State
// saved", "Fast forward", ...). The desktop program draws the notice on the
// surface just before a frame is shown; it is never part of the frame the
// renderers draw, so screenshots and headless pictures never carry it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "desktop/pacer.h"
#include "desktop/surface.h"

namespace mainwin {

inline constexpr std::chrono::seconds NoticeLifetime{2};
// The dark band the notice is drawn on: the bottom rows of the picture
// area (surface columns 32-287), so the black margins stay black.
inline constexpr int NoticeBandHeight = 11;
inline constexpr int NoticeBandLeft = 32;
inline constexpr int NoticeBandWidth = 256;

// Shows `text` from `now` on, in place of any notice shown before.
void ShowNotice(std::string_view text, PaceClock::time_point now = PaceClock::now());
void ClearNotice();

// A notice for as long as a key is held: `text` is shown when `held` starts
// and again whenever another notice has had its time, and taken off with the
// release unless another notice has taken its place. `wasHeld` keeps `held`
// from the call before.
void NoticeWhileHeld(std::string_view text, bool held, bool& wasHeld, PaceClock::time_point now);

// The notice shown at `now`; empty once its two seconds are over.
std::string_view NoticeText(PaceClock::time_point now);

// Draws `text` centred on the dark band at the bottom of the surface `canvas`.
void DrawNotice(Canvas canvas, std::string_view text);

} // namespace mainwin
