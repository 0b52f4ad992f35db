#pragma once
// A current OpenGL context for tests that create textures, on SDL's offscreen driver unless
// SDL_VIDEODRIVER says otherwise (Xvfb then provides the display).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace TestGL {

class Context {
public:
    Context(int width = 64, int height = 64)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window)
            m_context = SDL_GL_CreateContext(m_window);
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, m_context);
            // One more hold on the GL driver, never let go: unloading it at the end would leave
            // the leak checker unable to name (and so to suppress) what the driver keeps until exit.
            SDL_GL_LoadLibrary(nullptr);
        }
    }
    ~Context()
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool Ok() const { return m_context != nullptr; }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

} // namespace TestGL
