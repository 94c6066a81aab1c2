// Ray queries against lists of collision meshes, on small real shapes.
#include "collision/System.h"
#include "collision/Mesh.h"
#include "collision/tests/CollisionFixtures.h"
#include "collision/tree/RayCollider.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <memory>

using KIV::Collision::Contact;
using KIV::Collision::Mesh;
using KIV::Collision::MeshDefinition;
using KIV::Collision::System;
using KIV::Collision::Testing::Cube;
using KIV::Collision::Testing::Define;
using KIV::Collision::Testing::Floor;
using KIV::Collision::Testing::Shape;
using KIV::Collision::Testing::Triangle;
using KIV::Collision::Testing::Vector3f;
using KIV::Core::Math;
using KIV::Core::Quaternion;

namespace
{

// Meshes placed for one test and released at its end.
class Scene
{
public:
    // Releases the one reference per mesh that this class took with new. The tests declare the
    // Scene before any System that lists its meshes, so the System is destroyed first and its
    // entries don't outlive the meshes.
    ~Scene()
    {
        for (Mesh* mesh : meshes) {
            mesh->RemoveReference();
        }
    }

    // Returns a borrowed pointer: the Scene keeps the reference, so a test must not release the
    // mesh itself. An omitted position gives a default Vector3f.
    Mesh* Add(const Shape& shape, const Vector3f& position = Vector3f())
    {
        MeshDefinition* definition = Define(shape);
        Mesh* mesh = new Mesh();
        mesh->Initialise(definition, nullptr);
        // Gives up the local reference once the mesh has been initialised with the definition.
        // From here on the definition is reached only through the mesh, as the last test does with
        // GetDefinition().
        definition->RemoveReference();
        mesh->SetLocalTranslation(position);
        meshes.push_back(mesh);
        return mesh;
    }

    // Skips Initialise, so the mesh has no definition at all. That differs from Add(Shape()),
    // which does give it one, only without triangles.
    Mesh* AddEmpty()
    {
        meshes.push_back(new Mesh());
        return meshes.back();
    }

private:
    std::vector<Mesh*> meshes;
};

// A contact filled with marks, to see that a miss leaves it alone.
Contact Marked()
{
    Contact contact;
    // A made-up address that is only ever compared, never dereferenced.
    contact.mesh = reinterpret_cast<Mesh*>(0x1234);
    contact.point = Vector3f(-7.0f, -7.0f, -7.0f);
    return contact;
}

// Only meaningful for a contact that came from Marked() and has been through nothing but misses
// since. The comparison is exact because an unwritten field keeps its very value.
void ExpectUntouched(const Contact& contact)
{
    EXPECT_EQ(contact.mesh, reinterpret_cast<Mesh*>(0x1234));
    EXPECT_EQ(contact.point, Vector3f(-7.0f, -7.0f, -7.0f));
}

// Allows an absolute error of 1e-5 per component, for points whose expected decimals or placement
// can't be met exactly in float.
void ExpectNear(const Vector3f& v, const Vector3f& expected)
{
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

}

TEST(System, UsageExample)
{
    Scene scene;
    Mesh* crate = scene.Add(Cube(), Vector3f(0.0f, 0.0f, 3.0f));  // standing on top of z = 2
    System system;
    system.AddMesh(crate);

    // Look straight down onto the crate.
    Contact contact;
    // The ray meets the top face at world z = 4. Taking off the crate's offset of 3 gives the z =
    // 1 expected in the contact.
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.5f, 0.25f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(contact.mesh, crate);
    EXPECT_EQ(contact.point, Vector3f(0.5f, 0.25f, 1.0f));  // in the crate's own space

    // The same ray is cast again after the removal, so only the list's change can account for the
    // miss.
    system.RemoveMesh(crate);
    Contact missed = Marked();
    EXPECT_FALSE(system.CollideRay(missed, Vector3f(0.5f, 0.25f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)));
}

TEST(System, LoneTriangleFromEitherSide)
{
    Scene scene;
    System system;
    Mesh* triangle = scene.Add(Triangle());
    system.AddMesh(triangle);

    Contact contact = Marked();
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.25f, 0.25f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(contact.mesh, triangle);
    EXPECT_EQ(contact.point, Vector3f(0.25f, 0.25f, 0.0f));

    // Marks the contact afresh, since the hit above has overwritten it.
    contact = Marked();
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(0.25f, 0.25f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)));  // its back
    ExpectUntouched(contact);
}

TEST(System, RaysAgainstACube)
{
    Scene scene;
    System system;
    Mesh* cube = scene.Add(Cube());
    system.AddMesh(cube);
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool hits;
        // Read only when hits is true; the misses leave it as {}.
        Vector3f point;
    };
    // The cube's faces lie at -1 and 1 on each axis. The slanted ray reaches (-1, 0, 1) after two
    // direction lengths and would leave at (1, 0, -1) after four, so the first is expected. The
    // unnormalised one needs 4 / 0.001 = 4000 lengths to reach the top, which must not change the
    // point. A zero direction has to come back as a plain miss.
    const Case cases[] = {
        {"down onto the top", {0.5f, 0.5f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, {0.5f, 0.5f, 1.0f}},
        {"along x onto a side", {-5.0f, 0.25f, -0.5f}, {1.0f, 0.0f, 0.0f}, true, {-1.0f, 0.25f, -0.5f}},
        {"up into the bottom", {0.0f, 0.3f, -4.0f}, {0.0f, 0.0f, 1.0f}, true, {0.0f, 0.3f, -1.0f}},
        {"slanted, the nearer face wins", {-3.0f, 0.0f, 3.0f}, {1.0f, 0.0f, -1.0f}, true, {-1.0f, 0.0f, 1.0f}},
        {"an unnormalised direction", {0.5f, 0.5f, 5.0f}, {0.0f, 0.0f, -0.001f}, true, {0.5f, 0.5f, 1.0f}},
        {"through a corner", {3.0f, 3.0f, 3.0f}, {-1.0f, -1.0f, -1.0f}, true, {1.0f, 1.0f, 1.0f}},
        // From inside every face is seen from behind.
        {"from the centre", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, false, {}},
        {"from inside towards a corner", {0.2f, -0.3f, 0.1f}, {1.0f, 1.0f, 1.0f}, false, {}},
        // Grazing: in the plane of the top face, entering over the side's top edge.
        {"grazing the top face", {-5.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.0f}, true, {-1.0f, 0.5f, 1.0f}},
        {"just above the top face", {-5.0f, 0.5f, 1.0001f}, {1.0f, 0.0f, 0.0f}, false, {}},
        {"pointing away", {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, false, {}},
        {"passing beside", {-5.0f, 1.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, false, {}},
        {"no direction", {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh contact per case, so that a hit in one row can't hide or fake a write in the
        // next.
        Contact contact = Marked();
        EXPECT_EQ(system.CollideRay(contact, c.origin, c.direction), c.hits);
        if (c.hits) {
            EXPECT_EQ(contact.mesh, cube);
            ExpectNear(contact.point, c.point);
        } else {
            ExpectUntouched(contact);
        }
    }
}

TEST(System, RaysAgainstAFloor)
{
    Scene scene;
    System system;
    system.AddMesh(scene.Add(Floor()));
    Contact contact = Marked();
    // Falling 2 to the floor takes two direction lengths, which carry x from 3 to 3 + 2 * 0.1 =
    // 3.2.
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(3.0f, -4.0f, 2.0f), Vector3f(0.1f, 0.0f, -1.0f)));
    ExpectNear(contact.point, Vector3f(3.2f, -4.0f, 0.0f));
    contact = Marked();
    // A point on the edge between triangles must still count as a hit and not slip through the
    // seam.
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, -1.0f)));  // on the diagonal
    ExpectNear(contact.point, Vector3f(1.0f, 1.0f, 0.0f));

    // One marked contact serves all four misses: a write by any of them would show in the single
    // check at the end.
    contact = Marked();
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)));  // from below
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(-20.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));  // in its plane
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f)));   // parallel
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(20.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)));  // off its edge
    ExpectUntouched(contact);
}

TEST(System, ListOrderDecidesBetweenMeshes)
{
    Scene scene;
    Mesh* far = scene.Add(Cube(), Vector3f(0.0f, 0.0f, -10.0f));
    Mesh* near = scene.Add(Cube(), Vector3f(0.0f, 0.0f, 0.0f));
    System system;
    // The ray from z = 5 meets the near cube's top at z = 1 and the far one's at z = -9. The far
    // cube still wins because it was added first: distance picks the face within a mesh, not the
    // mesh.
    system.AddMesh(far);
    system.AddMesh(near);
    Contact contact;
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(contact.mesh, far);
    // World z = -9 is z = 1 in the far cube's own space. The near cube would give the same point,
    // so the mesh pointer is what tells the two apart.
    EXPECT_EQ(contact.point, Vector3f(0.0f, 0.0f, 1.0f));
}

TEST(System, RemoveMeshTakesTheFirstEntryOnly)
{
    Scene scene;
    Mesh* a = scene.Add(Cube(), Vector3f(0.0f, 0.0f, -10.0f));
    Mesh* b = scene.Add(Cube());
    System system;
    system.AddMesh(a);
    system.AddMesh(b);
    // A mesh may be listed twice, and each entry then needs its own RemoveMesh.
    system.AddMesh(a);
    system.RemoveMesh(a);  // leaves b, a
    system.RemoveMesh(scene.AddEmpty());  // not listed: nothing happens
    Contact contact;
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    // As list order decides, the mesh hit shows which entry went. Had the last one been taken, the
    // list would be a, b and the answer a.
    EXPECT_EQ(contact.mesh, b);
    system.RemoveMesh(b);
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(contact.mesh, a);
    system.RemoveMesh(a);
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f)));
}

TEST(System, EmptySystemAndEmptyMeshesMiss)
{
    System empty;
    Contact contact = Marked();
    EXPECT_FALSE(empty.CollideRay(contact, Vector3f(), Vector3f(0.0f, 0.0f, -1.0f)));
    ExpectUntouched(contact);

    Scene scene;
    System system;
    // Both empty meshes go in ahead of the floor, so the query must carry on past them to reach
    // it.
    system.AddMesh(scene.AddEmpty());         // no definition: skipped
    system.AddMesh(scene.Add(Shape()));       // a definition without triangles
    Mesh* behind = scene.Add(Floor(), Vector3f(0.0f, 0.0f, -1.0f));
    system.AddMesh(behind);
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(contact.mesh, behind);
}

TEST(System, PlacedMeshesAnswerInTheirOwnSpace)
{
    Scene scene;
    Mesh* cube = scene.Add(Cube(), Vector3f(10.0f, 0.0f, 0.0f));
    Quaternion turn;
    Math::ConstructQuaternion(turn, 0.0f, 0.0f, 1.5707964f);  // a quarter about z
    cube->SetLocalRotation(turn);
    System system;
    system.AddMesh(cube);

    // The quarter turn brings the cube's own x = -1 face round to the world's -y side.
    Contact contact;
    // The ray meets the cube at world (10.5, -1, 0.25), which is (0.5, -1, 0.25) from its centre.
    // Undoing the quarter turn maps (x, y) to (y, -x), giving (-1, -0.5, 0.25).
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(10.5f, -5.0f, 0.25f), Vector3f(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(contact.mesh, cube);
    ExpectNear(contact.point, Vector3f(-1.0f, -0.5f, 0.25f));

    // The placement is picked up when it changes, through a parent too.
    KIV::Core::Transform parent;
    parent.AttachTransform(cube);
    // Lifts the cube by 100 through its parent without adding it to the system again. The old ray
    // must now miss, and one raised by 100 must find the same point in the cube's space.
    parent.SetLocalTranslation(Vector3f(0.0f, 0.0f, 100.0f));
    contact = Contact();
    EXPECT_FALSE(system.CollideRay(contact, Vector3f(10.5f, -5.0f, 0.25f), Vector3f(0.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(system.CollideRay(contact, Vector3f(10.5f, -5.0f, 100.25f), Vector3f(0.0f, 1.0f, 0.0f)));
    ExpectNear(contact.point, Vector3f(-1.0f, -0.5f, 0.25f));
    // Unlinks the two while both exist: parent is a local that is destroyed before the Scene
    // releases the cube.
    parent.DetachTransform(cube);
}

// The contact point is the definition's surface point of the face hit, to the last bit, for
// a mesh turned and moved away from the origin.
TEST(System, ContactPointIsTheDefinitionsSurfacePoint)
{
    // A fixed seed makes the triangles and rays repeat from run to run, so a failing ray number
    // can be looked into again.
    Math::SeedRandom(31);
    Shape soup;
    for (int t = 0; t < 500; ++t) {
        const Vector3f centre(Math::Random(20.0f) - 10.0f, Math::Random(20.0f) - 10.0f, Math::Random(20.0f) - 10.0f);
        for (int corner = 0; corner < 3; ++corner) {
            // The index goes in before its vertex, so size() is the position that vertex is about
            // to take. No corners are shared: the triangles use 0, 1, 2, then 3, 4, 5 and so on.
            soup.indices.push_back(static_cast<unsigned int>(soup.vertices.size()));
            soup.vertices.push_back(centre + Vector3f(Math::Random(3.0f) - 1.5f, Math::Random(3.0f) - 1.5f,
                                                      Math::Random(3.0f) - 1.5f));
        }
    }
    Scene scene;
    Mesh* mesh = scene.Add(soup, Vector3f(4.0f, -7.0f, 2.5f));
    Quaternion turn;
    Math::ConstructQuaternion(turn, 0.3f, 1.1f, -0.6f);
    mesh->SetLocalRotation(turn);
    System system;
    system.AddMesh(mesh);

    // Queries the same model directly, as a reference for what the system reports. It must look
    // for the closest hit, or its face could differ from the one the system chose.
    KIV::Collision::Tree::RayCollider collider;
    collider.SetClosestHit(true);
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
        SCOPED_TRACE(r);
        const Vector3f origin(Math::Random(60.0f) - 30.0f, Math::Random(60.0f) - 30.0f, 40.0f);
        // The offsets centre the targets on the mesh's position: half of 20 less 6, 17 and 7.5
        // gives 4, -7 and 2.5.
        const Vector3f target(Math::Random(20.0f) - 6.0f, Math::Random(20.0f) - 17.0f, Math::Random(20.0f) - 7.5f);
        Contact contact = Marked();
        const bool hit = system.CollideRay(contact, origin, target - origin);
        // Besides comparing the outcomes, this runs the collider for the current ray, so it has to
        // come before GetHits() is read below.
        ASSERT_EQ(hit, collider.Collide(origin, target - origin, *mesh->GetDefinition()->GetModel(),
                                        &mesh->GetWorldTransform()));
        if (!hit) {
            ExpectUntouched(contact);
            continue;
        }
        ++hits;
        const KIV::Collision::Tree::HitFace& face = collider.GetHits().front();
        Vector3f expected;
        // The three weights sum to 1: u = 0.25 and v = 0.5 leave 0.25 for the first. Keep the
        // subtraction in this form, as 1 - (u + v) may round differently and the result is
        // compared exactly.
        ASSERT_TRUE(mesh->GetDefinition()->CalculateSurfacePoint(expected, face.faceIndex, 1.0f - face.u - face.v,
                                                                 face.u, face.v));
        EXPECT_EQ(contact.mesh, mesh);
        EXPECT_EQ(contact.point, expected);
    }
    // Without this floor, a run in which all 300 rays missed would pass without comparing a single
    // point.
    EXPECT_GT(hits, 50);  // the rays must exercise the hit path
}
