#pragma once
// One named uniform variable of a program: an int or float vector of 1 to
// 4 components. Users write the components and then set changed_; the
// program sends changed values when it is applied.

#include <cstdint>
#include <string>
#include <vector>

class NyxObjectIO;
class NyxProgram;

class NyxUniform {
public:
    enum Kind : std::uint32_t { NOT_SET = 0, INT = 1, FLOAT = 2 };

    NyxUniform() = default;
    NyxUniform(NyxProgram* program, std::string const& name) : program_(program), name_(name) {}

    // Grow the values to at least n (never shorter) and set the kind.
    void initf(unsigned n);
    void initi(unsigned n);

    // Sends a changed value to the program; true when nothing was to send
    // or it was sent. A name the program does not have stays changed.
    bool apply();

    // Kind, name, and for int and float the count and values. load fails on
    // a cut record or an unknown kind and marks the value changed.
    bool load(NyxObjectIO& stream);
    bool save(NyxObjectIO& stream) const;

    NyxProgram* program_ = nullptr;  // not counted: the program holds its uniforms
    std::string name_;
    std::uint32_t type_ = NOT_SET;
    bool changed_ = false;
    std::vector<float> fvalues_;
    std::vector<std::int32_t> ivalues_;
};
