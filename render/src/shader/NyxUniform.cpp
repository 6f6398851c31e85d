/*
 * Keeps the value of one named uniform as a list of floats or ints and sends it to its program
 * when it has changed. apply() links the program first if that is due, looks the name up and picks
 * the glUniform call by the number of components. The changed_ flag spares repeated calls;
 * linkProgram() sets it again, since a new program object has lost the values.
 */
#include "NyxUniform.h"

// GL 2.0's names of the ARB uniform calls (see NyxShader.cpp).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "KbxLogger.h"
#include "NyxObjectIO.h"
#include "NyxProgram.h"

// Grows the list but does not shrink it: initf(4) on two values keeps them and adds two zeros.
void NyxUniform::initf(unsigned n) {
    if (fvalues_.size() < n) fvalues_.resize(n, 0.0f);
    type_ = FLOAT;
}

void NyxUniform::initi(unsigned n) {
    if (ivalues_.size() < n) ivalues_.resize(n, 0);
    type_ = INT;
}

namespace {

// The glUniform calls of one component type, by component count.
template <class T>
struct UniformCalls {
    // Filled by position from the lists in apply(), so this order must match theirs.
    void (*one)(GLint, T);
    void (*two)(GLint, T, T);
    void (*three)(GLint, T, T, T);
    void (*four)(GLint, T, T, T, T);
};

// False for a count no call takes.
template <class T>
bool send(GLint location, std::vector<T> const& v, UniformCalls<T> const& calls) {
    // The size of the list is the component count: three floats go out through glUniform3f, while
    // 0 or 5 values match no case.
    switch (v.size()) {
    case 1:
        calls.one(location, v[0]);
        return true;
    case 2:
        calls.two(location, v[0], v[1]);
        return true;
    case 3:
        calls.three(location, v[0], v[1], v[2]);
        return true;
    case 4:
        calls.four(location, v[0], v[1], v[2], v[3]);
        return true;
    }
    return false;
}

}  // namespace

bool NyxUniform::apply() {
    if (!changed_) return true;
    if (type_ == NOT_SET || !program_) return false;
    // Does nothing when called from NyxProgram::apply(), which has linked by then; it serves a
    // uniform applied on its own.
    if (program_->needs_link_) program_->linkProgram();
    // Program 0 has no uniforms; asking GL would only leave an error behind.
    if (!program_->getHandle()) return false;
    GLint const location = glGetUniformLocation(program_->getHandle(), name_.c_str());
    if (location < 0) return false;
    // Cleared once the name is found, before sending: an unsupported count is logged once per
    // change, while a name GL does not know stays pending and is looked up again.
    changed_ = false;
    bool const f = type_ == FLOAT;
    if (f ? send(location, fvalues_, {glUniform1f, glUniform2f, glUniform3f, glUniform4f})
          : send(location, ivalues_, {glUniform1i, glUniform2i, glUniform3i, glUniform4i}))
        return true;
    Kbx::logError() << "NyxUniform: Unsupported Uniform variable: type = " << (f ? "FLOAT" : "INT")
                    << ", dim = " << (f ? fvalues_.size() : ivalues_.size()) << ", name = " << name_ << Kbx::endl;
    return false;
}

bool NyxUniform::load(NyxObjectIO& stream) {
    if (!stream.read(type_) || !stream.readString(name_)) return false;
    changed_ = true;
    // An unset uniform ends after its name; no count follows.
    if (type_ == NOT_SET) return true;
    if (type_ != INT && type_ != FLOAT) return false;
    std::uint16_t count;
    // Both component types take 4 bytes, so the count is checked against the stream before the
    // list is sized by it.
    if (!stream.read(count) || !stream.holds(count, 4)) return false;
    if (type_ == INT) {
        initi(count);
        for (std::int32_t& v : ivalues_)
            if (!stream.read(v)) return false;
    } else {
        initf(count);
        for (float& v : fvalues_)
            if (!stream.read(v)) return false;
    }
    return true;
}

bool NyxUniform::save(NyxObjectIO& stream) const {
    // load() refuses such a type, so it is not written either.
    if (type_ != NOT_SET && type_ != INT && type_ != FLOAT) return false;
    if (!stream.write(type_) || !stream.writeString(name_)) return false;
    if (type_ == NOT_SET) return true;
    size_t const count = type_ == INT ? ivalues_.size() : fvalues_.size();
    if (count > UINT16_MAX || !stream.write(static_cast<std::uint16_t>(count))) return false;
    if (type_ == INT) {
        for (std::int32_t v : ivalues_)
            if (!stream.write(v)) return false;
    } else {
        for (float v : fvalues_)
            if (!stream.write(v)) return false;
    }
    return true;
}
