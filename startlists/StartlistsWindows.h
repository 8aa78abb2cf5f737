#pragma once

// Registers the work windows of the start lists with the main window's
// window registry (courses, start organisation, draw, start lists).
void RegisterStartlistsWindows();
