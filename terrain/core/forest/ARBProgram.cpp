/*
 * Loads ARB assembly programs through entry points that gl() fetches once from GLX. Construction
 * makes a GL program name and loads the text at once. load binds that name first, because GL's
 * program string call writes to whatever program is bound to the target, and then reads GL's error
 * state to tell whether the text was taken. A GL context must be current for construction, load,
 * bind and destruction.
 */
#include "forest/ARBProgram.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstddef>

#include "AmxAssert.h"
#include "KbxLogger.h"
#include "forest/File.h"

namespace {

// The ARB program calls have no core names, and the GL library linked
// exports only core ones: they are looked up once. The addresses are GL's
// dispatch entries, valid for whichever context is current.
struct Entries {
    PFNGLGENPROGRAMSARBPROC gen;
    PFNGLDELETEPROGRAMSARBPROC del;
    PFNGLBINDPROGRAMARBPROC bind;
    PFNGLPROGRAMSTRINGARBPROC string;
};

Entries const& gl()
{
    // The first call fills the table and later calls return the same one; C++ makes concurrent
    // first callers wait for it.
    static Entries const entries = [] {
        auto get = [](char const* name) { return glXGetProcAddressARB(reinterpret_cast<GLubyte const*>(name)); };
        Entries e;
        e.gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(get("glGenProgramsARB"));
        e.del = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(get("glDeleteProgramsARB"));
        e.bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(get("glBindProgramARB"));
        e.string = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(get("glProgramStringARB"));
        return e;
    }();
    return entries;
}

}  // namespace

ARBProgram::ARBProgram(std::uint32_t target, char const* programFilename) : mTarget(target)
{
    AMX_ASSERT((target == GL_VERTEX_PROGRAM_ARB) || (target == GL_FRAGMENT_PROGRAM_ARB), ARBProgram);
    GLuint name = 0;
    // Without the entry point the name stays 0, the value the destructor skips.
    if (gl().gen) gl().gen(1, &name);
    mProgram = name;
    AMX_ASSERT(mProgram > 0, ARBProgram);
    load(programFilename);
}

ARBProgram::~ARBProgram()
{
    GLuint name = mProgram;
    if (name && gl().del) gl().del(1, &name);
}

void ARBProgram::bind() const
{
    gl().bind(mTarget, mProgram);
}

bool ARBProgram::load(char const* programFilename)
{
    AMX_ASSERT(programFilename != NULL, ARBProgram);
    Kbx::log.logPrintf(Kbx::LOG_INFO, "ARBProgram: Load program %s", programFilename);
    // Reset before the file is read, so a missing file does not leave the position of an earlier
    // refusal.
    error_position_ = -1;
    File file;
    if (!file.load(programFilename)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "ARBProgram: failed to load program: %s", programFilename);
        return false;
    }
    AMX_ASSERT(mProgram > 0, ARBProgram);
    // Errors left by earlier calls must not be taken for this text's.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    bind();
    // The length is passed explicitly, so the zero byte that File appends is not part of the
    // program.
    gl().string(mTarget, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(file.length()),
                       static_cast<char const*>(file));
    if (glGetError() == GL_INVALID_OPERATION) {
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        auto text = reinterpret_cast<char const*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        error_position_ = position;
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "ARBProgram: error at %d: %s", static_cast<int>(position),
                           text ? text : "");
        return false;
    }
    return true;
}
