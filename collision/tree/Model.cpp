#include "collision/tree/Model.h"

#include <algorithm>
#include <cfloat>   // Required for: FLT_MAX, the bounds of an empty box
#include <cmath>    // Required for: std::nextafter, NAN, the grid of an axis without finite bounds

namespace KIV::Collision::Tree
{

namespace
{

using KIV::Core::Vector3;

struct Box
{
    float lower[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float upper[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void Grow(const float point[3])
    {
        for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], point[a]);
            upper[a] = std::max(upper[a], point[a]);
        }
    }

    void Grow(const Box& other)
    {
        for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], other.lower[a]);
            upper[a] = std::max(upper[a], other.upper[a]);
        }
    }

    float HalfArea() const
    {
        float x = upper[0] - lower[0];
        float y = upper[1] - lower[1];
        float z = upper[2] - lower[2];
        return x * y + y * z + z * x;
    }
};

struct Primitive
{
    Box bounds;
    float centroid[3] = {0.0f, 0.0f, 0.0f};
    int index = 0;
};

// The median split's sort key: NaN coordinates (bad mesh files) sort first, keeping the order strict.
float Key(const Primitive& p, int axis)
{
    float c = p.centroid[axis];
    return c == c ? c : -FLT_MAX;
}

const int BIN_COUNT = 32;

// The packets a ray's walk tests for a subtree of count triangles.
inline float PacketCount(int count)
{
    return static_cast<float>((count + Model::PACKET_SIZE - 1) / Model::PACKET_SIZE);
}
// Beyond this depth splits halve at the median, which bounds the depth of any tree by this
// plus log2 of the triangle count, whatever the geometry.
const int HEURISTIC_DEPTH_LIMIT = 48;

class Builder
{
public:
    // Fills the nodes, the root first: room for every node of the tree, 2 n - 1 of them.
    Builder(std::vector<Primitive>& primitives, Model::Node* nodes) : primitives(primitives), nodes(nodes) {}

    void Build(int node, int begin, int end, int depth)
    {
        Box bounds;
        Box centroids;
        for (int i = begin; i < end; ++i) {
            bounds.Grow(primitives[i].bounds);
            centroids.Grow(primitives[i].centroid);
        }
        for (int a = 0; a < 3; ++a) {
            nodes[node].lower[a] = bounds.lower[a];
            nodes[node].upper[a] = bounds.upper[a];
        }
        if (end - begin == 1) {
            nodes[node].triangle = begin;
            return;
        }

        int middle = -1;
        int axis = 0;
        float extent[3];
        for (int a = 0; a < 3; ++a) {
            extent[a] = centroids.upper[a] - centroids.lower[a];
        }
        if (extent[1] > extent[axis]) {
            axis = 1;
        }
        if (extent[2] > extent[axis]) {
            axis = 2;
        }
        if (depth < HEURISTIC_DEPTH_LIMIT) {
            Split best;
            for (int a = 0; a < 3; ++a) {
                if (extent[a] > 0.0f) {
                    FindSplit(begin, end, a, centroids.lower[a], extent[a], best);
                }
            }
            if (best.bin >= 0) {
                auto split = std::partition(primitives.begin() + begin, primitives.begin() + end,
                                            [&](const Primitive& p) { return Bin(p, best.axis, best.lower, best.scale) < best.bin; });
                middle = static_cast<int>(split - primitives.begin());
            }
        }
        if (middle <= begin || middle >= end) {
            middle = begin + (end - begin) / 2;
            std::nth_element(primitives.begin() + begin, primitives.begin() + middle, primitives.begin() + end,
                             [axis](const Primitive& a, const Primitive& b) { return Key(a, axis) < Key(b, axis); });
        }

        int first = used;
        used += 2;
        nodes[node].first = first;
        Build(first, begin, middle, depth + 1);
        Build(first + 1, middle, end, depth + 1);
    }

private:
    int Bin(const Primitive& p, int axis, float lower, float scale) const
    {
        float position = (p.centroid[axis] - lower) * scale;
        // Compared before converting: a NaN or huge coordinate must not reach the conversion.
        if (!(position >= 1.0f)) {
            return 0;
        }
        if (position >= static_cast<float>(BIN_COUNT - 1)) {
            return BIN_COUNT - 1;
        }
        return static_cast<int>(position);
    }

    struct Split
    {
        float cost = FLT_MAX;
        int axis = 0;
        float lower = 0.0f;
        float scale = 0.0f;
        int bin = -1;  // the first bin on the right; -1 for no split yet
    };

    // Bins the centroids along the axis and keeps the cheapest split there that separates
    // something, if it is cheaper than the best one found so far.
    void FindSplit(int begin, int end, int axis, float lower, float extent, Split& best)
    {
        Box binBounds[BIN_COUNT];
        int binCounts[BIN_COUNT] = {};
        float scale = BIN_COUNT / extent;
        for (int i = begin; i < end; ++i) {
            int bin = Bin(primitives[i], axis, lower, scale);
            binBounds[bin].Grow(primitives[i].bounds);
            ++binCounts[bin];
        }

        // Cost of splitting after bin i: each side's area times the packets its triangles
        // fill, four to a packet. Counted in triangles, the cost does not see that a side of
        // five costs two packet tests and a side of four one: splits came out as five and
        // three, packets a quarter empty, and the tree larger and deeper for it.
        float leftCost[BIN_COUNT - 1];
        Box sweep;
        int count = 0;
        for (int i = 0; i < BIN_COUNT - 1; ++i) {
            sweep.Grow(binBounds[i]);
            count += binCounts[i];
            leftCost[i] = count ? sweep.HalfArea() * PacketCount(count) : 0.0f;
        }
        sweep = Box();
        count = 0;
        for (int i = BIN_COUNT - 1; i > 0; --i) {
            sweep.Grow(binBounds[i]);
            count += binCounts[i];
            if (count == 0 || count == end - begin) {
                continue;
            }
            float cost = leftCost[i - 1] + sweep.HalfArea() * PacketCount(count);
            if (cost < best.cost) {
                best = Split{cost, axis, lower, scale, i};
            }
        }
    }

    std::vector<Primitive>& primitives;
    Model::Node* nodes;
    int used = 1;
};

// Puts the lanes' bounds on the axis onto the node's byte grid, each rounded outward: the
// grid spans the lanes' union, its last step at or beyond the union's upper bound, and each
// bound is checked through the same sum the collider decodes it with, so a decoded box
// holds its lane's box whatever the rounding. An axis with a bound that is not finite, or
// too wide for a float to span, gets the NaN grid that every ray passes.
void Quantise(Model::WideNode& node, int axis, const float lower[], const float upper[], int count)
{
    float low = lower[0];
    float high = upper[0];
    bool finite = true;
    for (int lane = 0; lane < count; ++lane) {
        finite = finite && std::isfinite(lower[lane]) && std::isfinite(upper[lane]);
        low = std::min(low, lower[lane]);
        high = std::max(high, upper[lane]);
    }
    float scale = (high - low) / 255.0f;
    node.origin[axis] = low;
    node.scale[axis] = scale;
    finite = finite && std::isfinite(scale);
    // The quotient may round down: widen the step until the grid's end reaches the bound.
    for (int tries = 0; finite && node.Decode(axis, 255) < high; ++tries) {
        scale = std::nextafter(scale, INFINITY);
        node.scale[axis] = scale;
        finite = tries < 64 && std::isfinite(node.Decode(axis, 255));
    }
    if (!finite) {
        node.origin[axis] = NAN;
        node.scale[axis] = NAN;
        return;
    }
    for (int lane = 0; lane < count; ++lane) {
        int down = 0;
        int up = 255;
        if (scale > 0.0f) {
            // A first guess from the division, then stepped to the tightest bound that holds.
            down = static_cast<int>(std::clamp(std::floor((lower[lane] - low) / scale), 0.0f, 255.0f));
            up = static_cast<int>(std::clamp(std::ceil((upper[lane] - low) / scale), 0.0f, 255.0f));
        } else {
            up = 0;  // all bounds equal the origin
        }
        while (down > 0 && node.Decode(axis, static_cast<unsigned char>(down)) > lower[lane]) {
            --down;
        }
        while (down < 255 && node.Decode(axis, static_cast<unsigned char>(down + 1)) <= lower[lane]) {
            ++down;
        }
        while (up < 255 && node.Decode(axis, static_cast<unsigned char>(up)) < upper[lane]) {
            ++up;
        }
        while (up > 0 && node.Decode(axis, static_cast<unsigned char>(up - 1)) >= upper[lane]) {
            --up;
        }
        node.lower[axis][lane] = static_cast<unsigned char>(down);
        node.upper[axis][lane] = static_cast<unsigned char>(up);
    }
}

// Gathers the wide view from the binary nodes, depth first, each node's first lane's
// subtree straight after it. Subtrees of up to four triangles become packets.
class Widener
{
public:
    using WideNodes = std::vector<Model::WideNode, LineAllocator<Model::WideNode>>;
    using Packets = std::vector<Model::TrianglePacket, LineAllocator<Model::TrianglePacket>>;

    Widener(const std::vector<Model::Node>& nodes, const std::vector<Model::Triangle>& triangles, WideNodes& wide,
            Packets& packets)
        : nodes(nodes), triangles(triangles), wide(wide), packets(packets), counts(nodes.size()),
          firsts(nodes.size())
    {
        // Children come after their parent, so a backward pass sees them first. A subtree's
        // leaves are consecutive slots.
        for (std::size_t n = nodes.size(); n-- > 0;) {
            const Model::Node& node = nodes[n];
            if (node.triangle >= 0) {
                counts[n] = 1;
                firsts[n] = node.triangle;
            } else {
                counts[n] = counts[node.first] + counts[node.first + 1];
                firsts[n] = firsts[node.first];
            }
        }
    }

    // What a lane for the binary node leads to: a wide node, or ~index of a packet.
    int Lead(int node)
    {
        return counts[node] <= Model::PACKET_SIZE ? ~Pack(node) : Widen(node);
    }

private:
    // The index of the wide node made for the binary inner node.
    int Widen(int node)
    {
        int members[Model::WIDTH] = {nodes[node].first, nodes[node].first + 1};
        int count = 2;
        while (count < Model::WIDTH) {
            int open = -1;
            float largest = -1.0f;
            for (int m = 0; m < count; ++m) {
                const Model::Node& member = nodes[members[m]];
                if (counts[members[m]] <= Model::PACKET_SIZE) {
                    continue;
                }
                float area = HalfArea(member);
                // A NaN area still opens the node rather than none.
                if (open < 0 || area > largest) {
                    open = m;
                    largest = area;
                }
            }
            if (open < 0) {
                break;
            }
            int first = nodes[members[open]].first;
            members[open] = first;
            members[count++] = first + 1;
        }

        int index = static_cast<int>(wide.size());
        wide.emplace_back();
        for (int a = 0; a < 3; ++a) {
            float lower[Model::WIDTH], upper[Model::WIDTH];
            for (int lane = 0; lane < count; ++lane) {
                lower[lane] = nodes[members[lane]].lower[a];
                upper[lane] = nodes[members[lane]].upper[a];
            }
            Quantise(wide[index], a, lower, upper, count);
        }
        for (int lane = 0; lane < count; ++lane) {
            int child = Lead(members[lane]);
            wide[index].child[lane] = child;  // after the call: it may have moved the nodes
        }
        return index;
    }

    // The index of the packet made for the binary node's triangles.
    int Pack(int node)
    {
        Model::TrianglePacket packet;
        packet.first = firsts[node];
        packet.count = counts[node];
        for (int lane = 0; lane < Model::PACKET_SIZE; ++lane) {
            Model::Triangle unused;  // all corners at the origin
            const Model::Triangle& t = lane < packet.count ? triangles[packet.first + lane] : unused;
            const Vector3<float>* parts[3] = {&t.v0, &t.v1, &t.v2};
            float (*fields[3])[4] = {packet.v0, packet.v1, packet.v2};
            for (int f = 0; f < 3; ++f) {
                fields[f][0][lane] = parts[f]->x;
                fields[f][1][lane] = parts[f]->y;
                fields[f][2][lane] = parts[f]->z;
            }
            packet.index[lane] = lane < packet.count ? t.index : -1;
        }
        packets.push_back(packet);
        return static_cast<int>(packets.size()) - 1;
    }

    static float HalfArea(const Model::Node& node)
    {
        float x = node.upper[0] - node.lower[0];
        float y = node.upper[1] - node.lower[1];
        float z = node.upper[2] - node.lower[2];
        return x * y + y * z + z * x;
    }

    const std::vector<Model::Node>& nodes;
    const std::vector<Model::Triangle>& triangles;
    WideNodes& wide;
    Packets& packets;
    std::vector<int> counts;  // triangles under each binary node
    std::vector<int> firsts;  // the first leaf slot under it
};

}

bool Model::Build(const MeshInterface& meshInterface)
{
    mesh = &meshInterface;
    nodes.clear();
    wideNodes.clear();
    packets.clear();
    triangles.clear();
    if (!meshInterface.IsValid()) {
        return false;
    }
    int count = meshInterface.GetNumTriangles();
    if (count == 0) {
        return true;
    }

    std::vector<Primitive> primitives(count);
    for (int i = 0; i < count; ++i) {
        Vector3<float> corners[3];
        meshInterface.GetTriangle(i, corners[0], corners[1], corners[2]);
        Primitive& p = primitives[i];
        for (const Vector3<float>& corner : corners) {
            const float point[3] = {corner.x, corner.y, corner.z};
            p.bounds.Grow(point);
        }
        for (int a = 0; a < 3; ++a) {
            p.centroid[a] = (p.bounds.lower[a] + p.bounds.upper[a]) * 0.5f;
        }
        p.index = i;
    }

    nodes.resize(2 * static_cast<size_t>(count) - 1);
    Builder(primitives, nodes.data()).Build(0, 0, count, 0);

    triangles.resize(count);
    for (int slot = 0; slot < count; ++slot) {
        Vector3<float> v0, v1, v2;
        meshInterface.GetTriangle(primitives[slot].index, v0, v1, v2);
        Triangle& t = triangles[slot];
        t.v0 = v0;
        t.v1 = v1;
        t.v2 = v2;
        t.index = primitives[slot].index;
    }

    wideNodes.reserve(static_cast<size_t>(count) / 6 + 1);
    packets.reserve(static_cast<size_t>(count) / 2 + 1);
    Widener(nodes, triangles, wideNodes, packets).Lead(0);
    return true;
}

}
