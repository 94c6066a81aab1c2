// Texture unit 0's environment, how a texel combines with the fragment's colour, for a stretch
// of drawing. The renderer draws with GL's default (modulate) and keeps no record of it: Begin
// sets it and End gives back the mode and the active unit Begin found, so drawing that follows
// sees what it saw before.
//
//     KIV::Render::TextureEnvironment environment;
//     environment.Begin(KIV::Render::TextureEnvironment::MODE_REPLACE);  // white quads: no colour to interpolate
//     ...                                                                // draw
//     environment.End();                                                 // also when it goes
#pragma once

#include "render/Export.h"

#include "core/Colour.h"

namespace KIV::Render
{

class KIV_RENDER_API TextureEnvironment
{
public:
    enum Mode : int
    {
        MODE_REPLACE = 0,            // the texel as it is
        MODE_MODULATE_CONSTANT = 1,  // texel x the constant colour, colour and alpha alike
    };

    TextureEnvironment() = default;
    ~TextureEnvironment();  // ends a stretch still begun
    TextureEnvironment(const TextureEnvironment&) = delete;
    TextureEnvironment& operator=(const TextureEnvironment&) = delete;

    // Makes unit 0 active and sets its environment; the constant serves MODE_MODULATE_CONSTANT.
    // A stretch begun already is ended first. Only the mode is given back at End: the combiner's
    // sources and operands stay as this set them, which GL reads in combine mode alone.
    void Begin(Mode mode, const KIV::Core::Colour<float, 1>& constant = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f));
    void End();
    bool IsBegun() const { return begun; }

private:
    bool begun = false;
    int foundUnit = 0;
    int foundMode = 0;
};

}
