#include "gui/Gui_Rectangle.h"

#include <algorithm>

#include "core/Core_File.h"

namespace GUI {

int NRectangle::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "NRectangle"); }

bool IntersectRectangles(NRectangle& out, const NRectangle& a, const NRectangle& b)
{
    const float left = std::max(a.GetLeft(), b.GetLeft());
    const float bottom = std::max(a.GetBottom(), b.GetBottom());
    out = NRectangle(left, bottom, std::min(a.GetRight(), b.GetRight()) - left,
                     std::min(a.GetTop(), b.GetTop()) - bottom);
    return out.IsValid();
}

bool ClipTexturedRectangle(TRectangle& out, const TRectangle& in, const NRectangle& clip)
{
    NRectangle r;
    if (!IntersectRectangles(r, in, clip))
        return false;
    const Math::Point2D c0 = in.GetTexCoord(0), c1 = in.GetTexCoord(1), c2 = in.GetTexCoord(2),
                        c3 = in.GetTexCoord(3);
    const float du = c1.x - c0.x;
    const float dv = c3.y - c0.y;
    const float cutLeft = du * (r.GetLeft() - in.GetLeft()) / in.GetWidth();
    const float cutBottom = dv * (r.GetBottom() - in.GetBottom()) / in.GetHeight();
    const float cutRight = du * (in.GetRight() - r.GetRight()) / in.GetWidth();
    const float cutTop = dv * (in.GetTop() - r.GetTop()) / in.GetHeight();
    out = TRectangle(r);
    out.SetTexCoord(0, Math::Point2D(c0.x + cutLeft, c0.y + cutBottom));
    out.SetTexCoord(1, Math::Point2D(c1.x - cutRight, c1.y + cutBottom));
    out.SetTexCoord(2, Math::Point2D(c2.x - cutRight, c2.y - cutTop));
    out.SetTexCoord(3, Math::Point2D(c3.x + cutLeft, c3.y - cutTop));
    return true;
}

Core::File& operator<<(Core::File& file, const NRectangle& r)
{
    return file << r.GetLeft() << r.GetBottom() << r.GetWidth() << r.GetHeight();
}

Core::File& operator>>(Core::File& file, NRectangle& r)
{
    float left = 0, bottom = 0, width = 0, height = 0;
    file >> left >> bottom >> width >> height;
    r = NRectangle(left, bottom, width, height);
    return file;
}

Core::File& operator<<(Core::File& file, const TRectangle& r)
{
    file << static_cast<const NRectangle&>(r);
    for (int i = 0; i < 4; ++i)
        file << r.GetTexCoord(i).x << r.GetTexCoord(i).y;
    return file;
}

Core::File& operator>>(Core::File& file, TRectangle& r)
{
    NRectangle base;
    file >> base;
    TRectangle read(base);
    for (int i = 0; i < 4; ++i) {
        Math::Point2D uv;
        file >> uv.x >> uv.y;
        read.SetTexCoord(i, uv);
    }
    r = read;
    return file;
}

} // namespace GUI
