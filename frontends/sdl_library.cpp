// SDL2 and Xlib taken from their libraries at run time.
#include "frontends/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

#if defined(VANTU_HAVE_SDL2) || defined(VANTU_HAVE_X11)
namespace vantu::frontends {

namespace {

// The library of that soname, loaded once and kept for the process (SDL's
// threads and Xlib's handlers may run until the exit).
void* open_library(const char* soname, std::string& why)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* e = dlerror();
        why = e != nullptr ? e : std::string(soname) + ": cannot be loaded";
    }
    return handle;
}

// Sets `f` to the library's function `name`; false (with `why`) when it has none.
template <typename F>
bool take(void* handle, const char* name, F& f, std::string& why)
{
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (f == nullptr)
        why = std::string("libSDL2-2.0.so.0 has no ") + name;
    return f != nullptr;
}

} // namespace

#ifdef VANTU_HAVE_SDL2
namespace {

SdlLibrary g_sdl;            // filled by the first successful load
bool g_loaded = false;       // g_sdl is whole
std::string g_failure;       // why the load failed, once it has
std::once_flag g_load_once;  // the load is tried once

void load(std::string& why)
{
    void* h = open_library("libSDL2-2.0.so.0", why);
    if (h == nullptr)
        return;
    SdlLibrary s;
    if (!(take(h, "SDL_CreateWindow", s.CreateWindow, why) && take(h, "SDL_DestroyWindow", s.DestroyWindow, why) &&
          take(h, "SDL_FillRect", s.FillRect, why) &&
          take(h, "SDL_GetCurrentVideoDriver", s.GetCurrentVideoDriver, why) &&
          take(h, "SDL_GetDisplayUsableBounds", s.GetDisplayUsableBounds, why) &&
          take(h, "SDL_GetError", s.GetError, why) && take(h, "SDL_GetModState", s.GetModState, why) &&
          take(h, "SDL_GetWindowSurface", s.GetWindowSurface, why) && take(h, "SDL_Init", s.Init, why) &&
          take(h, "SDL_LockSurface", s.LockSurface, why) && take(h, "SDL_MapRGB", s.MapRGB, why) &&
          take(h, "SDL_PollEvent", s.PollEvent, why) && take(h, "SDL_PushEvent", s.PushEvent, why) &&
          take(h, "SDL_Quit", s.Quit, why) && take(h, "SDL_RegisterEvents", s.RegisterEvents, why) &&
          take(h, "SDL_SetHint", s.SetHint, why) && take(h, "SDL_StartTextInput", s.StartTextInput, why) &&
          take(h, "SDL_StopTextInput", s.StopTextInput, why) && take(h, "SDL_UnlockSurface", s.UnlockSurface, why) &&
          take(h, "SDL_UpdateWindowSurface", s.UpdateWindowSurface, why) &&
          take(h, "SDL_UpdateWindowSurfaceRects", s.UpdateWindowSurfaceRects, why) &&
          take(h, "SDL_WaitEventTimeout", s.WaitEventTimeout, why)))
        return;
    g_sdl = s;
    g_loaded = true;
}

} // namespace

bool load_sdl_library(std::string& why)
{
    std::call_once(g_load_once, [] { load(g_failure); });
    if (!g_loaded)
        why = g_failure;
    return g_loaded;
}

const SdlLibrary& sdl() { return g_sdl; }
#endif

#ifdef VANTU_HAVE_X11
namespace {

// libX11, or null.
void* x_library()
{
    static void* handle = [] {
        std::string why;
        return open_library("libX11.so.6", why);
    }();
    return handle;
}

} // namespace

SetErrorHandler x_set_error_handler()
{
    void* h = x_library();
    return h != nullptr ? reinterpret_cast<SetErrorHandler>(dlsym(h, "XSetErrorHandler")) : nullptr;
}

SetIOErrorHandler x_set_io_error_handler()
{
    void* h = x_library();
    return h != nullptr ? reinterpret_cast<SetIOErrorHandler>(dlsym(h, "XSetIOErrorHandler")) : nullptr;
}
#endif

} // namespace vantu::frontends
#endif
