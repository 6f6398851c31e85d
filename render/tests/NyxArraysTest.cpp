// Geometry arrays drawn from memory and from buffer objects: the element
// threshold, one upload per change, the pixels they give, and the records.

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxColorArray.h"
#include "NyxGL.h"
#include "NyxIndexArray.h"
#include "NyxNormalArray.h"
#include "NyxObjectIO.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"
#include "TestSupport.h"

namespace {

// A triangle covering the lower left half of the viewport plus unused
// padding vertices, so that the element count decides the path.
KbxRef<NyxVertexArray3f> paddedTriangle(int count) {
    // count must be at least 3, because the corners are written by index into existing elements.
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(count);
    v->setPoint(0, -1, -1, 0);
    v->setPoint(1, 1, -1, 0);
    v->setPoint(2, -1, 1, 0);
    return v;
}

// Keeps Nyx::use_vbo, which is shared by the whole process, from leaking out of a test that
// changes it. Both matrices are set to identity, so vertex coordinates from -1 to 1 span the
// viewport directly.
class NyxArraysGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        // The base SetUp has to run first, because this and the matrix calls need a current GL
        // context.
        if (!NyxGL::isInitialized()) NyxGL::initExtensions();
        saved_ = Nyx::use_vbo;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        // The state is put back before the base TearDown, while GL calls are still possible.
        Nyx::use_vbo = saved_;
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        vttest::GLContextTest::TearDown();
    }
    bool saved_ = false;
};

TEST_F(NyxArraysGLTest, BuffersAboveTheMinimumUploadOncePerChange) {
    ASSERT_TRUE(NyxGL::hasVBO());
    struct Case {
        bool use_vbo;
        int count;
        bool buffered;
    };
    // The limit is exclusive: 500 elements are still drawn from memory and 501 go to a buffer.
    // With use_vbo off even 600 stay in memory.
    for (Case c : {Case{false, 600, false}, {true, 500, false}, {true, 501, true}}) {
        Nyx::use_vbo = c.use_vbo;
        KbxRef<NyxVertexArray3f> v = paddedTriangle(c.count);
        KbxRef<NyxIndexArray16> triangle = new NyxIndexArray16(GL_TRIANGLES);
        for (int i = 0; i < 3; ++i) triangle->addIndex(i);
        // The counter runs on through the whole process, so only differences from this value mean
        // anything.
        std::uint64_t const before = Nyx::vbo_uploads;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 0, 0, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        // Three draws of an unchanged array may cost one upload at most, which shows that the
        // buffer is reused.
        for (int frame = 0; frame < 3; ++frame) {
            v->apply();
            triangle->drawElements();
        }
        EXPECT_EQ(v->getBufferName() != 0, c.buffered) << c.count;
        EXPECT_EQ(Nyx::vbo_uploads - before, c.buffered ? 1u : 0u) << c.count;
        // The first pixel lies under the triangle; the one near the opposite corner must still
        // have the clear colour.
        EXPECT_EQ(readPixel(20, 20)[0], 255) << c.count;
        EXPECT_EQ(readPixel(width - 20, height - 20)[0], 0) << c.count;

        // A change replaces the buffer at the next draw, once.
        v->setPoint(2, 1, 1, 0);
        // The third corner moved from upper left to upper right, so the pixel that was black is
        // now covered, without a new clear. Applying twice shows that the second call finds the
        // buffer current: the total is 2 uploads, not 3.
        v->apply();
        v->apply();
        triangle->drawElements();
        EXPECT_EQ(Nyx::vbo_uploads - before, c.buffered ? 2u : 0u) << c.count;
        EXPECT_EQ(readPixel(width - 20, height - 20)[0], 255) << c.count;
        EXPECT_EQ(glErrors(), 0u);
    }
}

TEST_F(NyxArraysGLTest, LongIndexListsAndColoursFromBuffers) {
    Nyx::use_vbo = true;
    // Three vertices stay under the 500-element limit, so positions come from memory while colours
    // and indices come from buffers in the same draw.
    KbxRef<NyxVertexArray3f> v = paddedTriangle(3);
    KbxRef<NyxColorArray4ub> colors = new NyxColorArray4ub(3);
    for (int i = 0; i < 3; ++i) colors->setColor4f(i, NyxColor4f(0, 1, 0, 1));
    // Colour arrays use a buffer only when asked to: the flag starts out false, as the conversion
    // test below checks.
    colors->vbo_ = true;
    // Lowered so that three colours exceed it. The setting is global, which is why it is set to
    // 500 further down, before the remaining checks.
    Nyx::min_col_vbo_size = 2;
    // 600 indices: the same triangle 200 times, from an element buffer.
    KbxRef<NyxIndexArray32> many = new NyxIndexArray32(GL_TRIANGLES);
    for (int i = 0; i < 600; ++i) many->addIndex(i % 3);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    vttest::StderrCapture capture;
    v->apply();
    colors->apply();
    many->drawElements();
    many->drawElements();
    // The exact match also shows that neither the positions nor the element buffer print anything
    // here, and that the colours were uploaded once.
    EXPECT_EQ(capture.text(), "color VBO (upload)\n");
    Nyx::min_col_vbo_size = 500;
    EXPECT_NE(many->getBufferName(), 0u);
    EXPECT_EQ(readPixel(20, 20)[1], 255);
    EXPECT_EQ(glErrors(), 0u);
}

TEST(NyxArraysTest, ElementsConvertAndGrowOnly) {
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(1);
    // Each component is scaled by 255: 0.5 gives 127.5 and so 127, 0.999 gives 254.7 and so 254,
    // and 2.0 gives 510, which wraps to 510 - 256 = 254.
    c->setColor4f(0, NyxColor4f(1, 0.5f, 0.999f, 2.0f));
    // truncated, and wrapped rather than clamped
    EXPECT_EQ(c->colors()[0], (NyxColor4ub{255, 127, 254, 254}));
    EXPECT_FLOAT_EQ(c->getColor4f(0).r, 1);
    EXPECT_FALSE(c->vbo_);

    KbxRef<NyxTexCoordArray2f> t = new NyxTexCoordArray2f;
    EXPECT_EQ(t->getPtr(), nullptr);
    // Only two coordinates are kept, so the 9 is dropped and z reads back as 0.
    t->addPoint3d(AmxPoint3d(0.25, 0.75, 9));
    EXPECT_EQ(t->getPoint3d(0).z, 0);
    t->setSize(3);
    // Asking for fewer elements leaves the size at 3.
    t->setSize(1);
    EXPECT_EQ(t->getSize(), 3);

    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(1);
    v->setPoint(0, 1, 2, 3);
    AmxTransform3f m;
    m.setTranslate(1, 0, 0);
    m.m_[15] = 2;  // homogeneous division
    // x becomes (1 + 1) / 2 = 1 and z becomes 3 / 2 = 1.5, because the result is divided by w = 2.
    v->transform(m);
    EXPECT_FLOAT_EQ(v->getPoint3d(0).x, 1);
    EXPECT_FLOAT_EQ(v->getPoint3d(0).z, 1.5);

    KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f(1);
    n->setVector3d(0, AmxVector3d(1, 0, 0));
    m.setScale(3);
    m.m_[12] = 5;  // no translation for normals
    n->transform(m, false);
    EXPECT_FLOAT_EQ(n->getVector3d(0).x, 3);
    // The flag asks for unit length: without it the first call left 3, and this one scales that to
    // 9 and then normalises it to 1.
    n->transform(m, true);
    EXPECT_FLOAT_EQ(n->getVector3d(0).x, 1);

    KbxRef<NyxIndexArray16> i = new NyxIndexArray16(GL_LINES, 2);
    // The constructor already made entries 0 and 1, so this one lands at index 2. It is stored as
    // 70000 - 65536 = 4464.
    i->addIndex(70000);  // low 16 bits
    EXPECT_EQ(i->getIndex(2), 70000 - 65536);
    EXPECT_EQ(i->maxIndex(), 70000 - 65536);
    EXPECT_TRUE(i->isOfType(NyxIndexArray::Type()));
}

// A stamp names an array's elements as they are: every change gives a new
// one, never one given before, on any thread; an array's copy shares it.
TEST(NyxArraysTest, EveryChangeGivesANewStampNoneGivenTwice) {
    std::set<std::uint64_t> seen;
    // insert reports true in second only when the value was not in the set, so each call both
    // checks a stamp and remembers it.
    auto fresh = [&seen](std::uint64_t s) { return seen.insert(s).second; };
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(2);
    KbxRef<NyxVertexArray3f> w = new NyxVertexArray3f(2);
    EXPECT_TRUE(fresh(v->stamp()));
    EXPECT_TRUE(fresh(w->stamp())) << "two new arrays of the same elements";
    std::uint64_t const before = v->stamp();
    EXPECT_EQ(v->getPoint3d(0).x, 0);
    v->getPtr();
    EXPECT_EQ(v->stamp(), before) << "reading changes nothing";
    KbxRef<NyxTexCoordArray2f> t = new NyxTexCoordArray2f;
    KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f;
    KbxRef<NyxIndexArray16> i = new NyxIndexArray16(GL_TRIANGLES);
    KbxRef<NyxIndexArray32> j = new NyxIndexArray32(GL_TRIANGLES);
    // Each lambda makes its change and then returns the new stamp through the comma operator. They
    // run in the order listed, which matters: setIndex(0, 1) needs the entry that addIndex(3)
    // made. The transform by a default matrix, the identity, must count as a change too.
    std::pair<char const*, std::function<std::uint64_t()>> const changes[] = {
        {"setPoint", [&] { return v->setPoint(0, 1, 2, 3), v->stamp(); }},
        {"setPoint3d", [&] { return v->setPoint3d(1, AmxPoint3d(1, 1, 1)), v->stamp(); }},
        {"addPoint3d", [&] { return v->addPoint3d(AmxPoint3d(4, 5, 6)), v->stamp(); }},
        {"setSize", [&] { return v->setSize(9), v->stamp(); }},
        {"copyFrom", [&] { return v->copyFrom(0, *w, 2), v->stamp(); }},
        {"transform", [&] { return v->transform(AmxTransform3f()), v->stamp(); }},
        {"texcoords", [&] { return t->addPoint3d(AmxPoint3d(0.5, 0.5, 0)), t->stamp(); }},
        {"normals", [&] { return n->addVector3d(AmxVector3d(0, 0, 1)), n->stamp(); }},
        {"addIndex", [&] { return i->addIndex(3), i->stamp(); }},
        {"setIndex", [&] { return i->setIndex(0, 1), i->stamp(); }},
        {"append", [&] { return j->append(7), j->stamp(); }},
    };
    for (auto const& [name, change] : changes) EXPECT_TRUE(fresh(change())) << name;
    std::uint64_t other = 0;
    // A counter kept per thread would repeat a value here. The join comes before other is read, so
    // there is no race on it.
    std::thread([&] {
        KbxRef<NyxVertexArray3f> u = new NyxVertexArray3f;
        u->addPoint3d(AmxPoint3d(1, 2, 3));
        other = u->stamp();
    }).join();
    EXPECT_TRUE(fresh(other)) << "another thread's";
    NyxVertexArray3f const copy = *v;
    EXPECT_EQ(copy.stamp(), v->stamp());
    EXPECT_EQ(copy.points(), v->points());
}

TEST(NyxArraysTest, RecordsRoundTripAndRefuseDamage) {
    vttest::TempDir tmp;
    std::string const path = tmp.file("arrays.bin");
    KbxRef<NyxVertexArray3f> v = paddedTriangle(4);
    KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub(2);
    c->setColor4f(1, NyxColor4f(0, 0, 1, 1));
    KbxRef<NyxIndexArray32> ia = new NyxIndexArray32(GL_TRIANGLE_STRIP);
    for (int k : {3, 1, 2}) ia->addIndex(k);
    {
        // The scope ends the writer before the file is read back.
        NyxObjectIO out;
        ASSERT_TRUE(out.open(path, NyxObjectIO::WRITE));
        EXPECT_TRUE(v->save(out));
        EXPECT_TRUE(c->save(out));
        EXPECT_TRUE(ia->save(out));
        ASSERT_TRUE(out.close());
    }
    std::string const bytes = vttest::readFile(path);
    // A vertex record is a 4-byte count and 12 bytes per point, a colour record a count and 16
    // bytes per colour, and an index record 8 bytes ahead of 4 per index.
    EXPECT_EQ(bytes.size(), (4 + 48) + (4 + 32) + (8 + 12));
    NyxObjectIO in;
    ASSERT_TRUE(in.open(path, NyxObjectIO::READ));
    // The targets start with another size or mode on purpose: loading must replace what they hold,
    // so these nine points shrink to four.
    KbxRef<NyxVertexArray3f> v2 = new NyxVertexArray3f(9);
    KbxRef<NyxColorArray4ub> c2 = new NyxColorArray4ub;
    KbxRef<NyxIndexArray32> ia2 = new NyxIndexArray32(GL_TRIANGLES);
    // The three records share one stream, so they must be loaded in the order they were saved; &&
    // keeps that order.
    ASSERT_TRUE(v2->load(in) && c2->load(in) && ia2->load(in));
    EXPECT_EQ(v2->points(), v->points());
    EXPECT_EQ(c2->colors(), c->colors());
    EXPECT_EQ(ia2->indices(), ia->indices());
    EXPECT_EQ(ia2->mode_, unsigned(GL_TRIANGLE_STRIP));

    // Counts beyond the file and cut index lists are refused.
    struct Case {
        char const* what;
        std::string body;
    };
    // The explicit lengths are needed because a C string would end at its first zero byte. The
    // first body claims 2147483647 vertices but has room for one; the second claims more 16-bit
    // indices than its last six bytes hold.
    std::vector<Case> const cases = {
        {"huge vertex count", std::string("\xff\xff\xff\x7f", 4) + std::string(12, '\0')},
        {"cut index list", std::string("\x04\0\0\0\x05\0\0\0", 8) + std::string(6, '\0')},
    };
    for (auto const& k : cases) {
        std::string const p = tmp.write(std::string(k.what) + ".bin", k.body);
        NyxObjectIO bad;
        ASSERT_TRUE(bad.open(p, NyxObjectIO::READ));
        KbxRef<NyxVertexArray3f> bv = new NyxVertexArray3f;
        KbxRef<NyxIndexArray16> bi = new NyxIndexArray16(GL_TRIANGLES);
        // The first letter of the name picks the reader, so a new vertex case must start with 'h'
        // and an index case must not.
        bool const ok = k.what[0] == 'h' ? bv->load(bad) : bi->load(bad);
        EXPECT_FALSE(ok) << k.what;
        EXPECT_EQ(bv->getSize(), 0) << k.what;
    }
}

}  // namespace
