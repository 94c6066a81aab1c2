// The ray's walk over a model's wide view, included by RayCollider.cpp once for each set of
// instructions it is compiled for (so there is no include guard): inside a namespace of its
// own, after KIV_RAY_WALK_TARGET (the functions' target attribute, or nothing) and after
// EnterLanes, the test of a wide node's eight boxes for that set:
//
//     unsigned EnterLanes(const Ray& ray, const Model::WideNode& node, float limit,
//                         float (&entries)[Model::WIDTH])  // <ParallelAxes>
//
// which gives a bit for each lane whose box the ray enters within [0, limit] and each such
// lane's entry parameter. Each copy does the same arithmetic in the same order, so every set
// gives the same hits, bit for bit.

// The ray's entry parameter into the box, or false when it misses it within [0, limit]. Rays
// with no zero direction component, nearly all of them, take the form without the branches.
template <bool ParallelAxes>
KIV_RAY_WALK_TARGET inline bool EnterBox(const Ray& ray, const Model::Node& node, float limit, float& entry)
{
    float near = 0.0f;
    float far = limit;
    for (int a = 0; a < 3; ++a) {
        if constexpr (ParallelAxes) {
            if (ray.parallel[a]) {
                if (ray.origin[a] < node.lower[a] || ray.origin[a] > node.upper[a]) {
                    return false;
                }
                continue;
            }
        }
        float enter = ray.negative[a] ? node.upper[a] : node.lower[a];
        float leave = ray.negative[a] ? node.lower[a] : node.upper[a];
        float t0 = (enter - ray.origin[a]) * ray.inverse[a];
        float t1 = (leave - ray.origin[a]) * ray.inverse[a];
        // Written so that a NaN (a NaN corner in the mesh) leaves the bound as it was.
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
    }
    // Widening the nearest exit widens each exit: the rounded product keeps the order of
    // what it multiplies.
    far *= EXIT_WIDENING;
    entry = near;
    return near <= far;
}

// IntersectTriangle on the four lanes of a packet, each lane's arithmetic in the scalar
// test's order, so each lane gives the scalar test's bits: a bit for each lane where the ray
// hits its triangle, with t, u and v there.
KIV_RAY_WALK_TARGET __attribute__((always_inline)) inline unsigned IntersectPacket(const Query& query,
                                                                                   const Model::TrianglePacket& packet,
                                                                                   Float4& t, Float4& u, Float4& v)
{
    // The edges are the differences the scalar test is given, made here from the corners.
    Float4 v0[3], e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
        Float4 v1, v2;
        __builtin_memcpy(&v0[a], packet.v0[a], sizeof(Float4));
        __builtin_memcpy(&v1, packet.v1[a], sizeof(Float4));
        __builtin_memcpy(&v2, packet.v2[a], sizeof(Float4));
        e1[a] = v1 - v0[a];
        e2[a] = v2 - v0[a];
    }
    const Vector3<float>& d = query.direction;
    const Vector3<float>& o = query.origin;
    // p = direction x edge2
    Float4 px = d.y * e2[2] - d.z * e2[1];
    Float4 py = d.z * e2[0] - d.x * e2[2];
    Float4 pz = d.x * e2[1] - d.y * e2[0];
    Float4 determinant = e1[0] * px + e1[1] * py + e1[2] * pz;
    Int4 hit = query.culling ? (determinant > 0.0f) : (determinant != 0.0f);
    Float4 inverse = 1.0f / determinant;
    // s = origin - v0
    Float4 sx = o.x - v0[0];
    Float4 sy = o.y - v0[1];
    Float4 sz = o.z - v0[2];
    Float4 uu = (sx * px + sy * py + sz * pz) * inverse;
    hit &= (uu >= 0.0f) & (uu <= 1.0f);
    // q = s x edge1
    Float4 qx = sy * e1[2] - sz * e1[1];
    Float4 qy = sz * e1[0] - sx * e1[2];
    Float4 qz = sx * e1[1] - sy * e1[0];
    Float4 vv = (d.x * qx + d.y * qy + d.z * qz) * inverse;
    hit &= (vv >= 0.0f) & (uu + vv <= 1.0f);
    Float4 tt = (e2[0] * qx + e2[1] * qy + e2[2] * qz) * inverse;
    hit &= (tt >= 0.0f) & (tt <= query.limit);
    t = tt;
    u = uu;
    v = vv;
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(hit)));
}

// The point of a lane's triangle at the weights u and v.
KIV_RAY_WALK_TARGET inline Vector3<float> SurfacePoint(const Model::TrianglePacket& packet, int lane, float u, float v)
{
    float w0 = 1.0f - u - v;
    float p[3];
    for (int a = 0; a < 3; ++a) {
        p[a] = w0 * packet.v0[a][lane] + u * packet.v1[a][lane] + v * packet.v2[a][lane];
    }
    return Vector3<float>(p[0], p[1], p[2]);
}

// Down the wide view: from each wide node straight on into its nearest lane entered, the
// other lanes entered waiting on the stack, in lane order, each with the ray's entry into its
// box; from a packet back to the stack's top. Lanes are taken from the bits of masks, so the
// walk turns on few branches whose way depends on the ray (each one the processor guesses
// wrong costs a restart: a ray's walk takes about 40 such turns).
template <bool ParallelAxes>
KIV_RAY_WALK_TARGET void Traverse(const Query& query, const Model& model, std::vector<HitFace>& hits)
{
    const Model::WideNode* nodes = model.GetWideNodes();
    const Model::TrianglePacket* packets = model.GetPackets();
    HitFace best;
    float bestT = query.limit;
    bool found = false;
    const Model::TrianglePacket* bestPacket = nullptr;  // where the best hit's corners are
    int bestLane = 0;

    float entry = 0.0f;
    if (!EnterBox<ParallelAxes>(query.ray, model.GetNodes()[0], query.limit * LIMIT_MARGIN, entry)) {
        return;
    }
    // What waits to be visited, each with the ray's entry into its box: a wide node or, as
    // ~index, a packet of triangles. Two arrays, not one of pairs: a pair written as two words
    // and read back at once as one misses store forwarding.
    int stack[STACK_SIZE];
    float entries[STACK_SIZE];
    int depth = 0;
    int visit = model.GetNumWideNodes() > 0 ? 0 : ~0;
    for (;;) {
        while (visit >= 0) {
            const Model::WideNode& node = nodes[visit];
            float laneEntries[Model::WIDTH];
            unsigned lanes = EnterLanes<ParallelAxes>(query.ray, node, (query.pruning ? bestT : query.limit) * LIMIT_MARGIN,
                                                      laneEntries);
            if (lanes == 0) {
                visit = Model::NO_CHILD;
                break;
            }
            // The first of the nearest lanes goes on; the others wait in lane order. An
            // entry is never negative nor a NaN, so its bits order as the number does: as
            // integers the choice is made without a branch, whose way the processor could
            // only guess.
            int nearest = __builtin_ctz(lanes);
            lanes &= lanes - 1;
            std::int32_t nearestBits = __builtin_bit_cast(std::int32_t, laneEntries[nearest]);
            while (lanes != 0) {
                int lane = __builtin_ctz(lanes);
                lanes &= lanes - 1;
                const std::int32_t laneBits = __builtin_bit_cast(std::int32_t, laneEntries[lane]);
                // All ones where the lane is nearer: the two lanes (and entries) swap under it.
                const int nearer = -static_cast<int>(laneBits < nearestBits);
                const int swap = (lane ^ nearest) & nearer;
                const int wait = lane ^ swap;
                nearest ^= swap;
                nearestBits ^= (laneBits ^ nearestBits) & nearer;
                stack[depth] = node.child[wait];
                entries[depth++] = laneEntries[wait];
            }
            visit = node.child[nearest];
        }
        if (visit != Model::NO_CHILD) {
            const Model::TrianglePacket& packet = packets[~visit];
            Float4 t, u, v;
            unsigned lanes = IntersectPacket(query, packet, t, u, v);
            while (lanes != 0) {
                int lane = __builtin_ctz(lanes);
                lanes &= lanes - 1;
                int index = packet.index[lane];
                if (query.pruning) {
                    // Equal distances (a shared edge) go to the lower index, as a loop over the
                    // mesh in order would choose, so the answer does not depend on the tree.
                    if (!found || t[lane] < bestT || (t[lane] == bestT && index < best.faceIndex)) {
                        best = HitFace{index, t[lane], u[lane], v[lane], {}};
                        bestT = t[lane];
                        bestPacket = &packet;
                        bestLane = lane;
                        found = true;
                    }
                    continue;
                }
                hits.push_back(HitFace{index, t[lane] * query.length, u[lane], v[lane],
                                       SurfacePoint(packet, lane, u[lane], v[lane])});
                if (query.firstContact) {
                    return;
                }
            }
        }
        // The next waiting lane still in reach: a hit found since it was put there may leave
        // its whole box beyond the best.
        do {
            if (depth == 0) {
                if (found) {
                    best.distance = bestT * query.length;
                    best.point = SurfacePoint(*bestPacket, bestLane, best.u, best.v);
                    hits.push_back(best);
                }
                return;
            }
            --depth;
        } while (query.pruning && entries[depth] > bestT * LIMIT_MARGIN);
        visit = stack[depth];
    }
}
