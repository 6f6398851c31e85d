#pragma once
// Model files for the instrument tests: the generated gauges, and a small
// model whose vertices and needle pivot are known.

#include <string>

#include <memory>

#include "GLTestSupport.h"
#include "KbxRef.h"
#include "NyxGroup.h"
#include "NyxNode.h"
#include "TestSupport.h"

class NyxScene;
class VskAircraft;

namespace insttest {

// A GL context with a scene current on it and its texture manager on this
// thread: the set-up of every instrument read-back. Subclasses drop what
// holds the scene's objects before calling TearDown.
class SceneGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<NyxScene> scene_;
};

// Writes the model to path; false when it cannot be written.
bool saveModel(NyxGroup* model, std::string const& path);

// A mesh "face" with the vertices (1, 2, 3) and (-1, 0.5, -2) under the
// root, and a linear control "needle pivot" at (0.2, 0.4, -0.6) about x
// (0.5 to 1.5 rad, so loaded turned by 0.5) holding a
// group "needle holder" with a mesh "needle blade": three levels below the
// root.
KbxRef<NyxGroup> knownModel(NyxScene* scene);

// Writes every generated instrument model (gauges and glass) into dir,
// made when missing.
bool writeGauges(std::string const& dir);

}  // namespace insttest
