// Reads polyline point files and Bezier curve files from arbitrary bytes, queries what was read
// and stores it. Path files are resources anyone can replace. The first byte picks the reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_PolylinePath.h"

namespace {

const float Parameters[] = {-1.0f, 0.0f, 0.125f, 0.5f, 0.999f, 1.0f, 2.0f, NAN};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void ReadPath(const std::string& name, std::size_t fileSize)
{
    Plaxen::PolylinePath path(name);
    // One segment a point after the first: never more than the file holds.
    Check(path.GetSegments().size() * 8 <= fileSize);
    Check(path.GetRanges().size() == path.GetSegments().size());
    Math::Point2D position;
    Math::Vector2D direction;
    for (float t : Parameters)
        path.GetPositionAndDirection(t, position, direction);
    Core::MemoryFile out;
    path.Save(out);
    Core::MemoryFile in(out.GetData(), out.GetSize());
    Plaxen::PolylinePath loaded;
    loaded.Load(in);
    Check(!in.HasError() && loaded.GetSegments().size() == path.GetSegments().size());
}

void ReadCurve(const std::string& name, std::size_t fileSize)
{
    Plaxen::CompositeBezierCurve curve(name);
    Check(curve.GetSegments().size() * 32 <= fileSize);
    Check(curve.GetLengths().size() <= Plaxen::CompositeBezierCurve::MaxTableEntries &&
          curve.GetLengths().size() == curve.GetParameters().size());
    Math::Point2D position;
    Math::Vector2D direction;
    for (float s : Parameters) {
        curve.GetPositionAndDirection(s, position, direction);
        Check(curve.GetSegmentIndex(s) >= 0);
        const float u = curve.GetParameterAtLength(s);
        Check(curve.GetSegments().empty() || std::isnan(u) || (u >= 0.0f && u <= 1.0f));
    }
    // The stored form of curves has its own target (fuzz_particle_streams); writing thousands of
    // table entries would take most of each run here.
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool curve = (data[0] & 1) != 0;
    const std::string name = FuzzFiles::Write(curve ? "curve" : "path", data + 1, size - 1);
    if (curve)
        ReadCurve(name, size - 1);
    else
        ReadPath(name, size - 1);
    return 0;
}
