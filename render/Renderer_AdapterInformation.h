#pragma once
// What the display adapter offers (display modes, window-system extensions, pixel formats),
// the full-screen mode switch, and the OpenGL rendering context on a window.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

struct SDL_Window;

namespace PAL {
class Window;
}

namespace Renderer {

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorBits = 0;
    int32_t refreshRate = 0;

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// A pixel format: the renderer's request and an entry of the adapter's list alike.
struct PixelFormat {
    int32_t index = 0; // 1-based; 0 = none
    int32_t colorBits = 0;
    int32_t redBits = 0;
    int32_t greenBits = 0;
    int32_t blueBits = 0;
    int32_t alphaBits = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
    int32_t samples = 0;
    uint8_t sampleBuffers = 0;
    int32_t swapMethod = 0; // 0 none asked, 1 exchange, 2 copy, 3 undefined
};

struct Resolution {
    int32_t width = 0;
    int32_t height = 0;
};

// Width first, then height.
struct ResolutionLess {
    bool operator()(const Resolution& a, const Resolution& b) const
    {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    }
};

class DisplayModes {
public:
    using RefreshRates = std::set<int32_t>;
    using Resolutions = std::map<Resolution, RefreshRates, ResolutionLess>;
    using Table = std::map<int32_t, Resolutions>;

    // Enumerates the modes of the primary display, then writes "\DisplayModes.txt" while
    // diagnostics are on.
    void Fill();
    // Takes the given modes as the display's offer (same table and dump as Fill).
    void SetModes(const std::vector<DisplayMode>& modes);

    static DisplayMode GetCurrentDisplayMode();
    DisplayMode FindBestMode(const DisplayMode& wanted) const;

    const std::vector<DisplayMode>& GetModes() const { return m_modes; }
    std::vector<int32_t> GetColorDepths() const;
    std::vector<Resolution> GetResolutions(int32_t colorDepth) const;
    std::vector<int32_t> GetRefreshRates(int32_t colorDepth, const Resolution& resolution) const;
    // True when the display offers exactly this mode.
    bool Offers(const DisplayMode& mode) const;

private:
    void BuildTable();
    void WriteDump() const;

    std::vector<DisplayMode> m_modes;
    Table m_table;
};

// The window system's extension names of a context (the second list; the first is unused).
struct OpenGLExtensions {
    std::vector<Core::String> unused;
    std::vector<Core::String> windowSystem;

    // Empties both lists and refills the window-system one from the current context.
    void Fill();
};

// A throw-away hidden window with a current context, for queries before the real one exists.
class DummyRenderContext {
public:
    DummyRenderContext();
    ~DummyRenderContext();
    DummyRenderContext(const DummyRenderContext&) = delete;
    DummyRenderContext& operator=(const DummyRenderContext&) = delete;

private:
    PAL::Window* m_window = nullptr;
    void* m_context = nullptr;
    void* m_previousWindow = nullptr;
    void* m_previousContext = nullptr;
};

class Adapter : public Core::Object {
public:
    Adapter();
    ~Adapter() override;

    int32_t ChoosePixelFormat(const PixelFormat& request);
    void SetFullScreenMode(const DisplayMode& mode) { m_wantedMode = mode; }
    const DisplayMode& GetFullScreenMode() const { return m_wantedMode; }
    bool TestFullScreenMode();
    bool ChangeDisplayMode(const DisplayMode& mode);
    void SetFullScreen(bool fullScreen);
    // The window whose display the full-screen switch changes (a display mode belongs to a
    // window here, not to the whole desktop).
    void SetDisplayWindow(PAL::Window* window) { m_displayWindow = window; }

    bool IsFullScreen() const { return m_fullScreen != 0; }
    bool HasSwapControl() const { return m_swapControl != 0; }
    bool HasMultisample() const { return m_multisample != 0; }
    DisplayModes& GetDisplayModes() { return m_displayModes; }
    const std::vector<PixelFormat>& GetPixelFormats() const { return m_pixelFormats; }
    const std::vector<int32_t>& GetMultisampleCounts() const { return m_multisampleCounts; }
    const std::vector<Core::String>& GetWindowSystemExtensions() const { return m_extensions; }

private:
    void FillPixelFormats();

    uint8_t m_swapControl = 0;
    uint8_t m_fullScreen = 0;
    uint8_t m_multisample = 0;
    DisplayModes m_displayModes;
    DisplayMode m_wantedMode{100, 100, 16, 60};
    std::vector<PixelFormat> m_pixelFormats;
    std::vector<int32_t> m_multisampleCounts;
    std::vector<Core::String> m_extensions;
    PAL::Window* m_displayWindow = nullptr;
};

// Counted share in the process-wide adapter: the first handle creates it, the last frees it.
class AdapterHandle {
public:
    AdapterHandle();
    ~AdapterHandle();
    AdapterHandle(const AdapterHandle&) = delete;
    AdapterHandle& operator=(const AdapterHandle&) = delete;

private:
    Core::SmartPtr<Adapter> m_adapter;
};

Core::SmartPtr<Adapter> CreateAdapter();
Core::SmartPtr<Adapter> GetAdapter();

class TextureCache;

// A rendering context as the GL objects made in it know it. Contexts share no objects: a name
// means something only in the context it was made in, and only while that context exists. The
// record outlives its context, which marks it gone.
class ContextLife : public Core::Object {
public:
    bool IsAlive() const { return m_context != nullptr; }
    // Alive and current on the calling thread.
    bool IsCurrent() const;
    // Deletes a texture name made in this context: at once when the context is current (true),
    // otherwise when it is next made current. A context that is gone took its names along.
    bool DeleteTexture(uint32_t name);
    // Deletes the names DeleteTexture left for later; call with the context current. True when
    // any went (they may have been bound).
    bool DeleteLeftNames();
    // The cache of the textures made in this context (its renderer's); null when it has none.
    TextureCache* GetTextureCache() const { return m_textureCache; }
    void SetTextureCache(TextureCache* cache) { m_textureCache = cache; }

private:
    friend class RenderingContext;
    friend ContextLife* GetCurrentContextLife();
    void* m_context = nullptr;
    TextureCache* m_textureCache = nullptr;
    std::vector<uint32_t> m_leftTextures;
};

// The context current on the calling thread; null when none is, or one no RenderingContext made.
ContextLife* GetCurrentContextLife();

// The OpenGL context of a window.
class RenderingContext : public Core::Object {
public:
    explicit RenderingContext(PAL::Window* window);
    ~RenderingContext() override;

    // Makes the context current, on a new window when one is given. A refusal ends the program.
    bool MakeCurrent(PAL::Window* window = nullptr);

    const OpenGLExtensions& GetExtensions() const { return m_extensions; }
    void* GetHandle() const { return m_context; }
    int32_t GetPixelFormat() const { return m_pixelFormat; }
    // Null when no context could be made.
    ContextLife* GetLife() const { return m_life.Get(); }

private:
    OpenGLExtensions m_extensions;
    PAL::Window* m_window = nullptr;
    void* m_context = nullptr;
    int32_t m_pixelFormat = 0;
    Core::SmartPtr<ContextLife> m_life;
};

} // namespace Renderer
