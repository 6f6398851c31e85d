#pragma once
// What the needle gauges share: turning a needle about the face normal and
// the value-to-angle tables of the panel file.

#include <vector>

#include "AmxTab1.h"

class NyxNode;
class NyxTransform;

namespace VskGauge {

// The needle's matrix becomes the pure rotation by angle (radians) about x;
// whatever the model stored there is replaced.
void turnNeedle(NyxTransform* needle, double angle);
// An angle (radians) as the float a matrix takes, its whole turns taken off
// first: an angle beyond a float's range would make the conversion
// undefined.
float matrixAngle(double angle);

// A table needs two rows at least (the lookup interpolates between rows)
// and as many values as arguments.
bool tableUsable(std::vector<double> const& args, std::vector<double> const& vals);
// The table of args -> vals; false, with a line "<who> error: ..." on
// standard error, when it is not usable.
bool makeTable(std::vector<double> const& args, std::vector<double> const& vals, AmxTab1& table, char const* who);

// The node of that exact name below root when it is of type T, else null.
template <class T>
T* findNodeOf(NyxNode* root, char const* name);

}  // namespace VskGauge

#include "NyxNode.h"

template <class T>
T* VskGauge::findNodeOf(NyxNode* root, char const* name) {
    return root ? dynamic_cast<T*>(root->findNode(name)) : nullptr;
}
