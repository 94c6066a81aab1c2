// The part of a planet's rings on screen, as the angles the game camera's visible circle
// reaches. Speed work, not the game's drawing: the bands and the sky send the rasterizer only
// the segments of their rings that reach this arc, since a software rasterizer pays for every
// triangle it is sent, those off screen too. A ring seen whole is sent whole, so the picture
// is the same either way.
#pragma once

// The angles (radians, counter-clockwise from the planet's up, as its surface angles) within
// the half-width of the middle one. A half-width of pi or more is the whole ring.
struct PlanetArc
{
    float angle = 0.0f;
    float halfWidth = 4.0f;

    // The segments of a ring of the count, turned by the offset (radians), that reach the arc
    // widened by the margin (radians): count of them from first on, taken round the ring.
    void GetSegments(int segments, float offset, float margin, int& first, int& count) const;
};
