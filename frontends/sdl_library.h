// The SDL2 and Xlib functions of the window front end, taken from their
// libraries when a window is first wanted.
//
// The program does not link SDL2: on this system the library brings some forty
// more (sound, D-Bus, Wayland, X extensions), whose loading took about half
// the start-up time of every run, with a window or without. A run that shows
// no window (headless, the terminal) now never loads them.
#pragma once

#include <string>

#ifdef VANTU_HAVE_SDL2
#include <SDL.h>
#endif
#ifdef VANTU_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace vantu::frontends {

#ifdef VANTU_HAVE_SDL2
// The functions called, by their names less the prefix.
struct SdlLibrary {
    decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&::SDL_FillRect) FillRect = nullptr;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_GetModState) GetModState = nullptr;
    decltype(&::SDL_GetWindowSurface) GetWindowSurface = nullptr;
    decltype(&::SDL_Init) Init = nullptr;
    decltype(&::SDL_LockSurface) LockSurface = nullptr;
    decltype(&::SDL_MapRGB) MapRGB = nullptr;
    decltype(&::SDL_PollEvent) PollEvent = nullptr;
    decltype(&::SDL_PushEvent) PushEvent = nullptr;
    decltype(&::SDL_Quit) Quit = nullptr;
    decltype(&::SDL_RegisterEvents) RegisterEvents = nullptr;
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&::SDL_StopTextInput) StopTextInput = nullptr;
    decltype(&::SDL_UnlockSurface) UnlockSurface = nullptr;
    decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
    decltype(&::SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects = nullptr;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
};

// Loads SDL2 (its soname, libSDL2-2.0.so.0) and takes its functions, once per
// process; false, with the loader's words in `why`, when the library or one
// of the functions cannot be had. After it returned true, sdl() gives them.
bool load_sdl_library(std::string& why);
const SdlLibrary& sdl();
#endif

#ifdef VANTU_HAVE_X11
// Xlib's error handlers: libX11.so.6, the library SDL's X11 driver uses, taken
// when it is loaded (by SDL) or can be loaded; null otherwise.
using SetErrorHandler = decltype(&::XSetErrorHandler);
using SetIOErrorHandler = decltype(&::XSetIOErrorHandler);
SetErrorHandler x_set_error_handler();
SetIOErrorHandler x_set_io_error_handler();
#endif

} // namespace vantu::frontends
