#pragma once
// One assembly program of GL's ARB program extensions (vertex or fragment),
// read from a text file. The object owns its GL program name: it is made and
// deleted while a GL context is current.
//
//   ARBProgram vp(GL_VERTEX_PROGRAM_ARB, "shaders/instancing.vp");
//   glEnable(GL_VERTEX_PROGRAM_ARB);  // the program stays bound by load

#include <cstdint>

class ARBProgram {
public:
    // target: GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB. The name is
    // made whether or not the file loads; a failed load leaves it empty.
    ARBProgram(std::uint32_t target, char const* programFilename);
    ~ARBProgram();
    ARBProgram(ARBProgram const&) = delete;
    ARBProgram& operator=(ARBProgram const&) = delete;

    // Hands the file's text to GL and leaves the program bound. False, with
    // an error line in the program log, when the file cannot be read or GL
    // refuses the text (with GL's error position and message).
    bool load(char const* programFilename);

    // Makes it the current program of its target.
    void bind() const;

    // The GL program name.
    operator void*() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(mProgram)); }
    std::uint32_t name() const { return mProgram; }
    std::uint32_t target() const { return mTarget; }

    // Where GL placed the last refused text's error (a byte offset), -1
    // when the last load compiled or never reached GL.
    int errorPosition() const { return error_position_; }

private:
    std::uint32_t mProgram = 0;
    std::uint32_t mTarget = 0;
    int error_position_ = -1;
};
